#include "filter/kill_lists.h"

#include "conventions/item_reader.h"
#include "conventions/text.h"
#include "filter/run_context.h"

namespace siftweed {

namespace {

constexpr int global_channel = 2;
constexpr int group_channel = 4;

void read_kill_texts(RunContext& run, int channel, KillList& list) {
    list.entries.clear();
    while (run.traps.more(run.files, channel)) {
        run.traps.step([&] {
            list.entries.push_back({std::string(conv::trim_right(run.files.read_line(channel))), 0, {}});
        });
    }
    run.files.close(channel);
}

void start_history(RunContext& run, KillList& list) {
    for (auto& e : list.entries) {
        e.hits = 0;
        e.last_hit = run.today();
    }
}

// The record being merged. Kept across records: a value whose reading fails
// is not stored, so it keeps what the record before gave it.
struct HistoryRecord {
    std::string key;
    conv::Single count = 0;
    std::string date;
};

// Reads one history record and merges it into the list: the first kill text
// equal to the key takes its count and date. A key line without its count
// line is dropped; a count line without a date gives the date "".
void merge_record(RunContext& run, int channel, KillList& list, HistoryRecord& record) {
    auto& files = run.files;
    auto& traps = run.traps;
    traps.step([&] { record.key = std::string(conv::trim_right(files.read_line(channel))); });
    bool has_count = true;
    traps.step([&] {
        try {
            record.count = conv::read_number_item(files.reader(channel));
        } catch (const conv::BasicError& e) {
            if (e.number != conv::err::input_past_end) throw;
            has_count = false;
        }
    });
    if (!has_count) return;
    traps.step([&] {
        try {
            record.date = conv::read_text_item(files.reader(channel));
        } catch (const conv::BasicError& e) {
            if (e.number != conv::err::input_past_end) throw;
            record.date.clear();
        }
    });
    if (KillEntry* entry = find_entry(list, record.key)) {
        entry->hits = record.count;
        entry->last_hit = record.date;
    }
}

// Merges the history file open on `channel` into the list, unless it is empty.
void merge_history(RunContext& run, int channel, KillList& list) {
    if (run.traps.test([&] { return run.files.size(channel) == 0; })) {
        run.files.close(channel);
        return;
    }
    HistoryRecord record;
    while (run.traps.more(run.files, channel)) merge_record(run, channel, list, record);
    run.files.close(channel);
}

void save_history(RunContext& run, int channel, const std::string& name, const KillList& list) {
    auto& files = run.files;
    auto& traps = run.traps;
    traps.step([&] { files.open_output(channel, name); });
    for (const auto& e : list.entries) {
        traps.step([&] {
            auto& out = files.writer(channel);
            out.print_line(e.text);
            out.print_number(e.hits);
            out.zone_step();
            out.print_line(e.last_hit);
        });
    }
    traps.step([&] { files.close(channel); });
}

}  // namespace

KillEntry* find_entry(KillList& list, std::string_view key) {
    for (auto& e : list.entries)
        if (e.text == key) return &e;
    return nullptr;
}

void load_global_kill_list(RunContext& run) {
    run.traps.step([&] { run.files.open_input(global_channel, "siftweed.dat"); });
    read_kill_texts(run, global_channel, run.global_kills);
}

void load_global_history(RunContext& run) {
    start_history(run, run.global_kills);
    // The global-history trap: the channel is closed and the history stays as started.
    const conv::Traps::Handling global_history_trap = [&run](int) { run.files.close(global_channel); };
    if (!run.traps.step(global_history_trap, [&] { run.files.open_input(global_channel, "siftweed.khf"); }))
        return;
    merge_history(run, global_channel, run.global_kills);
}

void load_group_kill_list(RunContext& run, const std::string& base) {
    run.group_kills_present = true;
    run.group_kills.entries.clear();
    // The group-list trap: the channel is closed and the group kill list is absent.
    const conv::Traps::Handling group_list_trap = [&run](int) {
        run.files.close(group_channel);
        run.group_kills_present = false;
    };
    if (!run.traps.step(group_list_trap, [&] { run.files.open_input(group_channel, base + ".swl"); })) return;
    read_kill_texts(run, group_channel, run.group_kills);
    if (run.options.hist) return;
    start_history(run, run.group_kills);
    // The group-history trap: nothing to do; the history stays as started.
    const conv::Traps::Handling group_history_trap = [](int) {};
    if (!run.traps.step(group_history_trap, [&] { run.files.open_input(group_channel, base + ".khf"); })) return;
    merge_history(run, group_channel, run.group_kills);
}

void save_group_history(RunContext& run, const std::string& base) {
    save_history(run, group_channel, base + ".khf", run.group_kills);
}

void save_global_history(RunContext& run) {
    save_history(run, global_channel, "siftweed.khf", run.global_kills);
}

}  // namespace siftweed
