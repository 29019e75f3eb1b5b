#include "report/report_builder.h"

#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "dos/error.h"
#include "dos/system_text.h"
#include "filter/error_policy.h"
#include "filter/group_list.h"
#include "filter/kill_lists.h"
#include "filter/own_files.h"
#include "filter/run_options.h"
#include "filter/scanner.h"
#include "filter/work_files.h"
#include "report/group_counter.h"
#include "report/kill_text_table.h"

namespace swreport {

namespace {

using siftweed::Hit;

constexpr int group_channel = siftweed::channel::group_file;
constexpr int unwanted_channel = 1;  // as in unwanted-group deletion
constexpr int probe_channel = 200;   // used by no loader

class Builder {
public:
    Builder(dos::Runtime& rt, const ReportSettings& settings, ReportSink& sink)
        : rt_(rt), settings_(settings), sink_(sink), today_text_(dos::date_text()) {
        // Errors that siftweed would show are recorded; the step is abandoned
        // and the run goes on, as under siftweed's default trap.
        rt_.traps.arm([this](int number) { errors_.push_back(number); });
    }

    void build() {
        start_up();
        if (!options_.no_unwanted_deletion) preview_unwanted_deletion();
        require_readable("siftweed.grp");
        groups_ = siftweed::load_group_list(rt_, work_dir_, siftweed::WildcardListing::in_memory);
        fail_on_errors("siftweed.grp");
        require_readable("siftweed.dat");
        siftweed::load_global_kill_list(rt_, global_kills_);
        fail_on_errors("siftweed.dat");
        if (!options_.no_history) {
            require_readable("siftweed.khf");
            siftweed::load_global_history(rt_, global_kills_, today_text_);
            fail_on_errors("siftweed.khf");
        }
        global_now_.assign(global_kills_.entries.size(), 0);

        sink_.begin(header_);
        for (std::size_t i = 0; i < groups_.size(); ++i)
            if (!groups_[i].empty()) report_group(i + 1, groups_[i]);
        const TableSettings global{!options_.no_history, options_.case_fold || any_line_mode_,
                                   settings_.stale_days, today_};
        sink_.end(build_table("siftweed.dat", "siftweed.khf", global_kills_, global_now_, global));
    }

private:
    // The options and the work directory, read from the tail as siftweed does.
    void start_up() {
        const std::string& tail = rt_.tail;
        siftweed::RunSettings settings = siftweed::read_command_tail(rt_.traps, tail);
        options_ = settings.options;
        work_dir_ = std::move(settings.work_dir);
        header_.tail = tail;
        header_.work_dir = work_dir_;
        header_.options = options_;
        header_.today = today_text_;
        header_.stale_days = settings_.stale_days;
        header_.list_killed = settings_.list_killed;
        today_ = day_number(header_.today);
        if (!errors_.empty()) {
            header_.notes.push_back("\"DIR[\" without a \"]\" after it: siftweed shows error 5 and works in " +
                                    (work_dir_.empty() ? std::string("the current directory")
                                                           : "\"" + work_dir_ + "\""));
            errors_.clear();
        }
        if (work_dir_.empty()) return;
        // A work directory that is not there (or is a file) is what opening
        // every group file in it would fail with: a path not found.
        int failure = 0;
        try {
            if (!std::filesystem::is_directory(rt_.fs.resolve_existing(work_dir_)))
                failure = dos::err::path_not_found;
        } catch (const dos::BasicError& e) {
            failure = e.number == dos::err::file_not_found ? dos::err::path_not_found : e.number;
        }
        if (failure != 0) throw ReportFailure{"work directory " + work_dir_, reason_of(failure)};
    }

    // The files "kill-.grp" would delete: for each line, the matching files
    // in order, up to the first that cannot be deleted.
    void preview_unwanted_deletion() {
        auto& files = rt_.channels;
        require_readable("kill-.grp");
        rt_.traps.step([&] { files.open_input(unwanted_channel, "kill-.grp"); });
        const std::string list_host = files.is_open(unwanted_channel) ? files.host_path(unwanted_channel) : "";
        std::size_t line_number = 0;
        while (rt_.traps.more(files, unwanted_channel)) {
            std::string line;
            if (!rt_.traps.step([&] { line = files.read_line(unwanted_channel); })) continue;
            ++line_number;
            try {
                for (const std::string& host : rt_.fs.matching_files(work_dir_ + line)) {
                    const std::string name = host.substr(host.rfind('/') + 1);
                    if (siftweed::spared_from_wildcard(line, name)) continue;
                    if (unwanted_.count(host)) continue;  // gone with an earlier line
                    if (host == list_host) break;         // open while the list is read
                    rt_.fs.check_deletable(host);
                    unwanted_.insert(host);
                    std::error_code ec;
                    const auto size = std::filesystem::file_size(host, ec);
                    header_.unwanted.push_back(
                        {line_number, line, work_dir_ + name, ec ? 0 : static_cast<std::int64_t>(size)});
                }
            } catch (const dos::BasicError&) {
                // A deletion that fails is passed over in silence.
            }
        }
        files.close(unwanted_channel);
        fail_on_errors("kill-.grp");
    }

    bool exists_as_entry(const std::string& name) const {
        try {
            rt_.fs.resolve_existing(name);
            return true;
        } catch (const dos::BasicError&) {
            return false;
        }
    }

    // 0, or the error number of opening the file for reading.
    int open_error(const std::string& name) {
        try {
            rt_.channels.open_input(probe_channel, name);
            rt_.channels.close(probe_channel);
            return 0;
        } catch (const dos::BasicError& e) {
            return e.number;
        }
    }

    void note_if_unwanted(const std::string& name, std::vector<std::string>& notes) {
        if (unwanted_.empty()) return;
        try {
            if (unwanted_.count(rt_.fs.resolve_existing(name)))
                notes.push_back("\"kill-.grp\" deletes " + name + " before siftweed reads it; it is read here as it stands");
        } catch (const dos::BasicError&) {
        }
    }

    // A list every group depends on: missing is an empty list, unreadable
    // stops the report.
    void require_readable(const std::string& name) {
        const int n = open_error(name);
        if (n != 0 && n != dos::err::file_not_found) throw ReportFailure{name, reason_of(n)};
        // Not found, yet there: a directory or some other entry that is no
        // file; siftweed would take it for a missing list.
        if (n == dos::err::file_not_found && exists_as_entry(name))
            throw ReportFailure{name, "not an ordinary file; siftweed cannot read it and takes it as an empty list"};
        note_if_unwanted(name, header_.notes);
    }

    void fail_on_errors(const std::string& file) {
        for (const int n : errors_)
            if (siftweed::shown_by_default(n)) throw ReportFailure{file, reason_of(n)};
        errors_.clear();
    }

    // The first error siftweed would show since the last look.
    std::optional<int> shown_error() {
        std::optional<int> shown;
        for (const int n : errors_)
            if (siftweed::shown_by_default(n) && !shown) shown = n;
        errors_.clear();
        return shown;
    }

    void note_unreadable(GroupHeader& g, const std::string& name, const std::string& consequence) {
        if (const int n = open_error(name); n != 0 && n != dos::err::file_not_found)
            g.notes.push_back(name + " cannot be read: " + reason_of(n) + "; " + consequence);
        note_if_unwanted(name, g.notes);
    }

    void skipped(const GroupHeader& g) {
        sink_.group_begin(g);
        sink_.group_end(g, {}, nullptr);
    }

    void report_group(std::size_t entry, const std::string& name) {
        GroupHeader g;
        g.entry = entry;
        g.name = name;
        g.path = work_dir_ + name;
        const siftweed::GroupNameParts parts = siftweed::split_group_name(name);
        g.base = parts.base;
        g.mode = siftweed::scan_mode_for(parts.extension);
        g.kill_list_file = g.base + ".swl";

        std::string host;
        try {
            host = rt_.fs.resolve_existing(g.path);
        } catch (const dos::BasicError&) {
        }
        if (!host.empty() && unwanted_.count(host)) {
            g.fate = GroupFate::unwanted;
            return skipped(g);
        }
        if (const auto it = seen_.find(host); !host.empty() && it != seen_.end()) {
            g.earlier = it->second.entry;
            if (it->second.deleted) {
                g.fate = GroupFate::cannot_open;
                g.reason = "deleted earlier in this run (entry " + std::to_string(g.earlier) + ")";
            } else {
                g.fate = GroupFate::filtered_again;
            }
            return skipped(g);
        }
        try {
            rt_.channels.open_input(group_channel, g.path);
            g.size = rt_.channels.size(group_channel);
        } catch (const dos::BasicError& e) {
            rt_.channels.close(group_channel);
            g.fate = GroupFate::cannot_open;
            g.reason = reason_of(e.number);
            return skipped(g);
        }
        host = rt_.channels.host_path(group_channel);
        if (g.size == 0) {
            rt_.channels.close(group_channel);
            g.fate = GroupFate::empty;
            if (!options_.no_small_file_deletion) seen_[host] = {entry, true};
            return skipped(g);
        }
        load_group_kill_list(g);
        filter_group(g, host);
    }

    void load_group_kill_list(GroupHeader& g) {
        note_unreadable(g, g.kill_list_file, "siftweed filters without a group kill list");
        if (!options_.no_history) note_unreadable(g, g.base + ".khf", "its kill texts start without hits");
        group_kills_present_ =
            siftweed::load_group_kill_list(rt_, g.base, group_kills_, !options_.no_history, today_text_);
        if (const auto n = shown_error())
            g.notes.push_back("reading " + g.kill_list_file + " or its history fails with " + reason_of(*n) +
                              "; siftweed shows the number and goes on");
        g.kill_list_present = group_kills_present_;
        if (!options_.no_history && g.kill_list_present) take_saved_history(g);
    }

    // An earlier group file of the same base name has just saved the history
    // this one reads: every kill text starts at 0 hits and today's date, and
    // each saved record goes to the first kill text equal to its key.
    void take_saved_history(GroupHeader& g) {
        const auto it = saved_.find(g.base);
        if (it == saved_.end()) return;
        siftweed::start_history(group_kills_, today_text_);
        const siftweed::FirstEntryIndex index(group_kills_);
        for (const siftweed::KillEntry& record : it->second.entries) siftweed::merge_record(index, record);
        g.earlier = it->second.entry;
        g.notes.push_back(g.base + ".khf is saved by entry " + std::to_string(g.earlier) +
                          " before this group reads it; the stored hits are those it leaves");
    }

    void filter_group(GroupHeader& g, const std::string& host) {
        sink_.group_begin(g);
        std::vector<std::uint64_t> group_now(group_kills_.entries.size(), 0);
        GroupTotals totals;
        GroupCounter counter(global_now_, group_now, totals, [this](std::uint64_t number, const Hit& hit,
                                                                    std::string_view first_line) {
            killed(number, hit, first_line);
        });
        if (g.mode == Mode::line) any_line_mode_ = true;
        try {
            dos::InputChannel& in = rt_.channels.reader(group_channel);
            const siftweed::CaseMode message_case =
                options_.case_fold ? siftweed::CaseMode::fold_a_to_z : siftweed::CaseMode::exact;
            siftweed::Scanner scanner(g.mode, global_kills_, group_kills_present_ ? &group_kills_ : nullptr,
                                      message_case, global_matchers_);
            scanner.scan(in, counter);
        } catch (const dos::BasicError& e) {
            g.fate = GroupFate::abandoned;
            totals.failure = reason_of(e.number);
        }
        rt_.channels.close(group_channel);
        totals.deleted_after = totals.bytes_after <= siftweed::small_file_threshold && !options_.no_small_file_deletion;

        if (g.fate == GroupFate::filtered) {
            seen_[host] = {g.entry, totals.deleted_after};
            if (!options_.no_history) save_history(g, group_now);
        }
        if (!g.kill_list_present) return sink_.group_end(g, totals, nullptr);
        const TableSettings settings{!options_.no_history, g.mode == Mode::line || options_.case_fold,
                                     settings_.stale_days, today_};
        const KillTextTable table =
            build_table(g.kill_list_file, g.base + ".khf", group_kills_, group_now, settings);
        sink_.group_end(g, totals, &table);
    }

    // What siftweed saves in `<base>.khf` after this group.
    void save_history(const GroupHeader& g, const std::vector<std::uint64_t>& group_now) {
        Saved& saved = saved_[g.base];
        saved.entry = g.entry;
        saved.entries = group_kills_.entries;
        for (std::size_t i = 0; i < saved.entries.size(); ++i) {
            if (group_now[i] == 0) continue;
            saved.entries[i].hits += static_cast<dos::Single>(group_now[i]);
            saved.entries[i].last_hit = today_text_;
        }
    }

    void killed(std::uint64_t number, const Hit& hit, std::string_view first_line) {
        if (!settings_.list_killed) return;
        const siftweed::KillEntry& entry = siftweed::entry_of(global_kills_, group_kills_, hit);
        sink_.killed({number, hit.list, hit.index, entry.text, first_line});
    }

    dos::Runtime& rt_;
    const ReportSettings& settings_;
    ReportSink& sink_;
    const std::string today_text_;
    siftweed::RunOptions options_;
    std::string work_dir_;  // "" or a path ending in a backslash
    std::vector<std::string> groups_;
    siftweed::KillList global_kills_;
    siftweed::GlobalMatchers global_matchers_;  // of global_kills_, built once for every group
    siftweed::KillList group_kills_;
    bool group_kills_present_ = false;
    std::vector<int> errors_;  // recorded by the trap since the last look
    RunHeader header_;
    std::optional<long> today_;
    std::set<std::string> unwanted_;  // host paths "kill-.grp" would delete

    struct Seen {
        std::size_t entry;
        bool deleted;  // siftweed deletes it in that pass
    };
    std::map<std::string, Seen> seen_;  // host path of a filtered group file -> its last pass

    struct Saved {
        std::size_t entry = 0;
        std::vector<siftweed::KillEntry> entries;
    };
    std::map<std::string, Saved> saved_;  // base name -> what `<base>.khf` holds after that group

    std::vector<std::uint64_t> global_now_;
    bool any_line_mode_ = false;
};

}  // namespace

std::string reason_of(int number) {
    return std::string(dos::error_message(number)) + " (error " + std::to_string(number) + ")";
}

void build_report(dos::Runtime& rt, const ReportSettings& settings, ReportSink& sink) {
    Builder(rt, settings, sink).build();
}

}  // namespace swreport
