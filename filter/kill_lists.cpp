#include "filter/kill_lists.h"

#include "dos/item_reader.h"
#include "program/process.h"
#include "dos/text.h"

namespace siftweed {

namespace {

constexpr int global_channel = 2;
constexpr int group_channel = 4;

// Whether an error of opening or reading a kill list means that its file
// exists but cannot be read (rather than that there is none).
bool unreadable_error(int number) {
    return number != dos::err::file_not_found && number != dos::err::path_not_found;
}

// A list file that is there but is no ordinary file (a directory, say) opens
// as a missing one; it is no missing list all the same, and its history is
// kept.
bool stands_on_disk(const dos::Runtime& rt, const std::string& name) {
    try {
        rt.fs.resolve_existing(name);
        return true;
    } catch (const dos::BasicError&) {
        return false;
    }
}

// Runs a step of a kill list's loading under the trap in force; an error
// that says the file exists but cannot be read marks the list unreadable.
template <class Step>
bool list_step(dos::Runtime& rt, KillList& list, Step&& body) {
    return rt.traps.step([&] {
        try {
            body();
        } catch (const dos::BasicError& e) {
            if (unreadable_error(e.number)) list.unreadable = true;
            throw;
        }
    });
}

// Whether an error of reading a file says its bytes could not be read.
bool read_failure(int number) {
    return number == dos::err::device_io_error || number == dos::err::disk_media_error;
}

// A step of reading a history: a failed read marks the history unreadable,
// so that its file is kept as it is.
template <class Body>
auto history_call(KillList& list, Body&& body) {
    try {
        return body();
    } catch (const dos::BasicError& e) {
        if (read_failure(e.number)) list.history_unreadable = true;
        throw;
    }
}

// The special trap of a history's opening: the channel is closed and the
// history stays as started; a file that is there but cannot be opened is
// kept as it is, and its error is shown like any failed operation's.
dos::Traps::Handling history_open_trap(dos::Runtime& rt, int channel, KillList& list, const std::string& name) {
    return [&rt, channel, &list, name](int number) {
        rt.channels.close(channel);
        if (unreadable_error(number)) {
            list.history_unreadable = true;
            rt.traps.report_to_armed(number);
        } else if (stands_on_disk(rt, name)) {
            list.history_unreadable = true;
        }
    };
}

void read_kill_texts(dos::Runtime& rt, int channel, KillList& list) {
    list.entries.clear();
    while (rt.traps.more(rt.channels, channel)) {
        list_step(rt, list, [&] {
            list.entries.push_back({std::string(dos::trim_right(rt.channels.read_line(channel))), 0, {}});
        });
    }
    rt.channels.close(channel);
    if (list.unreadable) list.entries.clear();
}

// Reads one history record and merges it into the list. The record is kept
// across records: a value whose reading fails is not stored, so it keeps what
// the record before gave it. A key line without its count line is dropped; a
// count line without a date gives the date "".
void read_record(dos::Runtime& rt, int channel, KillList& history, const FirstEntryIndex& list, KillEntry& record) {
    auto& files = rt.channels;
    auto& traps = rt.traps;
    traps.step([&] { history_call(history, [&] { record.text = std::string(dos::trim_right(files.read_line(channel))); }); });
    bool has_count = true;
    traps.step([&] {
        history_call(history, [&] {
            try {
                record.hits = dos::read_number_item(files.reader(channel));
            } catch (const dos::BasicError& e) {
                if (e.number != dos::err::input_past_end) throw;
                has_count = false;
            }
        });
    });
    if (!has_count) return;
    traps.step([&] {
        history_call(history, [&] {
            try {
                record.last_hit = dos::read_text_item(files.reader(channel));
            } catch (const dos::BasicError& e) {
                if (e.number != dos::err::input_past_end) throw;
                record.last_hit.clear();
            }
        });
    });
    merge_record(list, record);
}

// Merges the history file open on `channel` into the list, unless it is empty.
void merge_history(dos::Runtime& rt, int channel, KillList& list) {
    if (rt.traps.test([&] { return history_call(list, [&] { return rt.channels.size(channel) == 0; }); })) {
        rt.channels.close(channel);
        return;
    }
    KillEntry record;
    const FirstEntryIndex index(list);
    while (rt.channels.is_open(channel) &&
           rt.traps.test([&] { return history_call(list, [&] { return !rt.channels.eof(channel); }); }))
        read_record(rt, channel, list, index, record);
    rt.channels.close(channel);
}

// The records a run saved into a history file earlier, merged in as the
// file's reading would merge them.
void merge_saved(const KillList& saved, KillList& list) {
    const FirstEntryIndex index(list);
    for (const KillEntry& record : saved.entries) merge_record(index, record);
}

}  // namespace

HistoryFile global_history_file() { return {global_channel, "siftweed.khf"}; }
HistoryFile group_history_file(const std::string& base) { return {group_channel, base + ".khf"}; }

void save_history(dos::Runtime& rt, const HistoryFile& file, const KillList& list) {
    // The records of a list or a history that could not be read are kept.
    if (list.unreadable || list.history_unreadable) return;
    auto& files = rt.channels;
    auto& traps = rt.traps;
    traps.step([&] { files.open_output(file.channel, file.name); });
    for (const auto& e : list.entries) {
        traps.step([&] {
            auto& out = files.writer(file.channel);
            out.print_line(e.text);
            out.print_number(e.hits);
            out.zone_step();
            out.print_line(e.last_hit);
        });
    }
    traps.step([&] { files.close(file.channel); });
}

FirstEntryIndex::FirstEntryIndex(KillList& list) : list_(list) {
    first_.reserve(list.entries.size());
    for (std::size_t i = 0; i < list.entries.size(); ++i) first_.try_emplace(list.entries[i].text, i);
}

KillEntry* FirstEntryIndex::find(std::string_view key) const {
    const auto it = first_.find(key);
    return it == first_.end() ? nullptr : &list_.entries[it->second];
}

void start_history(KillList& list, const std::string& today) {
    for (auto& e : list.entries) {
        e.hits = 0;
        e.last_hit = today;
    }
}

void merge_record(const FirstEntryIndex& list, const KillEntry& record) {
    if (KillEntry* entry = list.find(record.text)) {
        entry->hits = record.hits;
        entry->last_hit = record.last_hit;
    }
}

void load_global_kill_list(dos::Runtime& rt, KillList& list, const std::string& file) {
    list.unreadable = false;
    if (!list_step(rt, list, [&] { rt.channels.open_input(global_channel, file); }) && stands_on_disk(rt, file))
        list.unreadable = true;
    read_kill_texts(rt, global_channel, list);
}

void load_global_history(dos::Runtime& rt, KillList& list, const std::string& today, const SavedHistory& saved) {
    start_history(list, today);
    list.history_unreadable = false;
    if (const KillList* earlier = saved ? saved("siftweed.khf") : nullptr) return merge_saved(*earlier, list);
    // The global-history trap: the channel is closed and the history stays as started.
    const dos::Traps::Handling global_history_trap = history_open_trap(rt, global_channel, list, "siftweed.khf");
    if (!rt.traps.step(global_history_trap, [&] { rt.channels.open_input(global_channel, "siftweed.khf"); }))
        return;
    merge_history(rt, global_channel, list);
}

bool load_group_kill_list(dos::Runtime& rt, const std::string& base, KillList& list, bool with_history,
                          const std::string& today, const SavedHistory& saved, const std::string& file) {
    const std::string list_file = file.empty() ? base + ".swl" : file;
    bool present = true;
    list.entries.clear();
    list.unreadable = false;
    list.history_unreadable = false;
    // The group-list trap: the channel is closed and the group kill list is
    // absent. A list that exists but cannot be read is reported as well.
    const dos::Traps::Handling group_list_trap = [&](int number) {
        rt.channels.close(group_channel);
        present = false;
        if (unreadable_error(number)) {
            list.unreadable = true;
            rt.traps.report_to_armed(number);
        } else if (stands_on_disk(rt, list_file)) {
            list.unreadable = true;
        }
    };
    if (!rt.traps.step(group_list_trap, [&] { rt.channels.open_input(group_channel, list_file); }))
        return present;
    read_kill_texts(rt, group_channel, list);
    if (!with_history || list.unreadable) return present;
    start_history(list, today);
    if (const KillList* earlier = saved ? saved(base + ".khf") : nullptr) {
        merge_saved(*earlier, list);
        return present;
    }
    // The group-history trap: the history stays as started.
    const dos::Traps::Handling group_history_trap = history_open_trap(rt, group_channel, list, base + ".khf");
    if (!rt.traps.step(group_history_trap, [&] { rt.channels.open_input(group_channel, base + ".khf"); }))
        return present;
    merge_history(rt, group_channel, list);
    return present;
}

}  // namespace siftweed
