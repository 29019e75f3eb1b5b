#include "report/replay.h"

#include <optional>

#include "errors/error.h"
#include "filter/group_list.h"
#include "filter/run_sequence.h"
#include "filter/scanner.h"
#include "program/process.h"
#include "report/killed_items.h"
#include "report/recording_actor.h"
#include "report/report_builder.h"

namespace swreport {

namespace {

class ReplayRecorder final : public RecordingActor {
public:
    ReplayRecorder(dos::Runtime& rt, std::string lists_dir) : RecordingActor(rt), lists_dir_(std::move(lists_dir)) {}

    // A list of the directory that is there but cannot be read would be
    // taken for an empty one, and its kills told as spared: that stops the
    // report, as an unreadable global list of the current directory does.
    std::string kill_list_file(const std::string& name) override {
        const std::string there = lists_dir_ + name;
        std::string host_path;
        try {
            host_path = rt_.fs.resolve_existing(there);
        } catch (const dos::BasicError&) {
            return name;  // not in the directory: the current list
        }
        const int n = open_error(rt_, there);
        if (n == dos::err::file_not_found)
            throw ReportFailure{host_path, "not an ordinary file; siftweed cannot read it and takes it as an empty list"};
        if (n != 0) throw ReportFailure{host_path, reason_of(n)};
        return there;
    }

    void group_begins(std::size_t entry, const std::string& name) override {
        entry_ = entry;
        name_ = name;
        mode_ = siftweed::scan_mode_for(siftweed::split_group_name(name).extension);
        base_ = siftweed::split_group_name(name).base;
    }

    siftweed::ScanSink* scan_witness() override {
        killed_.emplace([this](std::uint64_t number, const siftweed::Hit& hit, const std::string& text,
                               std::string_view first_line) {
            const std::string list = hit.list == siftweed::KillListId::global ? "siftweed.dat" : base_ + ".swl";
            kills_.add(entry_, {name_, mode_, number, list, hit.index, text, std::string(first_line)});
        });
        return &*killed_;
    }

    RunKills& kills() { return kills_; }

private:
    std::string lists_dir_;
    std::size_t entry_ = 0;
    std::string name_, base_;
    Mode mode_ = Mode::message;
    std::optional<KilledItems> killed_;
    RunKills kills_;
};

}  // namespace

void RunKills::add(std::size_t entry, ReplayItem item) {
    const std::uint64_t number = item.number;
    by_entry[entry].insert_or_assign(number, std::move(item));
}

RunKills replay_kills(dos::Runtime& rt, const std::string& lists_dir) {
    ReplayRecorder recorder(rt, lists_dir);
    try {
        siftweed::run_recorded(rt, recorder);
    } catch (const siftweed::ReaderStartRecorded&) {
        // The run ends where the reader would take over.
    } catch (const dos::EarlyEnd&) {
    } catch (const dos::FatalError&) {
    } catch (const dos::BasicError&) {
        // The report of the current lists tells what stops a run; the
        // replay keeps what it found before.
    }
    return std::move(recorder.kills());
}

Replay compare_runs(const RunKills& now, const RunKills& replayed, std::string lists_from) {
    Replay replay{std::move(lists_from), {}, {}};
    const std::map<std::uint64_t, ReplayItem> none;
    auto units_of = [&](const RunKills& run, std::size_t entry) -> const std::map<std::uint64_t, ReplayItem>& {
        const auto it = run.by_entry.find(entry);
        return it == run.by_entry.end() ? none : it->second;
    };
    std::map<std::size_t, bool> entries;
    for (const auto& [entry, units] : now.by_entry) entries[entry] = true;
    for (const auto& [entry, units] : replayed.by_entry) entries[entry] = true;
    for (const auto& [entry, unused] : entries) {
        const auto& before = units_of(now, entry);
        const auto& after = units_of(replayed, entry);
        for (const auto& [number, item] : after)
            if (!before.count(number)) replay.newly_killed.push_back(item);
        for (const auto& [number, item] : before)
            if (!after.count(number)) replay.newly_spared.push_back(item);
    }
    return replay;
}

}  // namespace swreport
