#include "report/report_builder.h"

#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "errors/error.h"
#include "dos/system_text.h"
#include "dos/text.h"
#include "filter/error_policy.h"
#include "filter/group_list.h"
#include "filter/run_record_sink.h"
#include "filter/run_sequence.h"
#include "filter/work_files.h"
#include "report/kept_kills.h"
#include "report/kill_figures.h"
#include "report/kill_text_table.h"
#include "report/killed_items.h"
#include "report/recording_actor.h"
#include "report/text_insight.h"

namespace swreport {

namespace {

using siftweed::DeletionReason;
using siftweed::Hit;
using siftweed::KillListId;

// The listing of the group list's wildcard entries, and the note when an
// old file of that name goes with it.
constexpr const char* listing_file = "siftweed.tmp";
constexpr const char* listing_file_replaced =
    " is overwritten by the listing of the group list's wildcard entries, and deleted";

// The note of an empty group file that cannot be deleted (read-only, say).
constexpr const char* empty_not_deleted = "siftweed cannot delete it and leaves it as it is";

// The list a loading stage reads: its failures stop the report.
const char* list_of_stage(const std::string& stage) {
    if (stage == siftweed::stage::unwanted_deletion) return "kill-.grp";
    if (stage == siftweed::stage::group_list) return "siftweed.grp";
    if (stage == siftweed::stage::global_kill_list) return "siftweed.dat";
    if (stage == siftweed::stage::global_history) return "siftweed.khf";
    return nullptr;
}

// The hits of a record's list, one for each kill text of a list this long.
std::vector<std::uint64_t> hits_of(const siftweed::RunRecordSink& record, KillListId list, std::size_t size) {
    std::vector<std::uint64_t> hits = record.hits(list);
    hits.resize(size, 0);
    return hits;
}

// The account of siftweed's run sequence, played in the recording actor,
// turned into the report: each group's header, killed items and totals
// handed to the sink as the run goes, the global kill list at the end.
class Recorder final : public RecordingActor {
public:
    Recorder(dos::Runtime& rt, const ReportSettings& settings, ReportSink& sink)
        : RecordingActor(rt), settings_(settings), sink_(sink), today_text_(dos::date_text()) {
        figure_matchers_.use(global_kills_);  // an empty list, until one is loaded
    }

    // After the run, however far it went.
    void finish() {
        end_group();
        begin_once();
        const TableSettings global{!options_.no_history, options_.case_fold || any_line_mode_, settings_.stale_days,
                                   today_};
        global_now_.resize(global_kills_.entries.size(), 0);
        KillTextTable table = build_table("siftweed.dat", "siftweed.khf", global_kills_, global_now_, global);
        add_figures(table, global_figures_, kept_);
        // Covered in every group: compared case for case unless every group folds.
        const bool all_fold = options_.case_fold || (any_scanned_ && !any_exact_);
        mark_covered(table, global_kills_, figure_matchers_.global(case_mode(all_fold)), nullptr);
        mark_one_group(table, spread_, kept_, listed_.size());
        if (settings_.replayed) sink_.replay(compare_runs(now_kills_, *settings_.replayed, settings_.lists_from));
        sink_.end(table);
    }
    bool in_finish_stage() const { return stage_ == siftweed::stage::finish; }
    const std::string& early_end() const { return early_end_; }

    void delete_files(std::string_view dos_name, const Spared& spared, DeletionReason why,
                      dos::DeletionWatch* watch) override {
        if (why == DeletionReason::unwanted) {
            ++unwanted_line_;
            unwanted_entry_ = std::string(dos_name.substr(std::min(work_dir_.size(), dos_name.size())));
        }
        RecordingActor::delete_files(dos_name, spared, why, watch);
    }

    void started(const siftweed::RunOptions& options, const std::string& work_dir) override {
        options_ = options;
        work_dir_ = work_dir;
        header_.tail = rt_.tail;
        header_.work_dir = work_dir;
        header_.options = options;
        header_.today = today_text_;
        header_.stale_days = settings_.stale_days;
        header_.list_killed = settings_.list_killed;
        today_ = day_number(header_.today);
        errors_.clear();
        require_work_directory();
        kept_ = read_kept_kills(host_of_work_directory());
    }
    void ended_early(const std::string& why) override { early_end_ = why; }

    void stage(const std::string& what) override {
        leave_stage();
        if (stage_ == siftweed::stage::group_list && listing_file_there_ && !exists_as_entry(listing_file))
            header_.notes.push_back(std::string(listing_file) + listing_file_replaced);
        if (what == siftweed::stage::group_list) listing_file_there_ = exists_as_entry(listing_file);
        stage_ = what;
        if (what == siftweed::stage::global_history_save || what == siftweed::stage::finish) end_group();
        if (what == siftweed::stage::global_history && options_.no_history) return;
        if (const char* list = list_of_stage(what)) require_readable(list);
    }
    void error(int number) override { errors_.push_back(number); }

    void global_kill_list_loaded(const siftweed::KillList& list) override {
        global_kills_ = list;
        figure_matchers_.use(global_kills_);
    }

    void group_begins(std::size_t entry, const std::string& name) override {
        leave_stage();
        stage_ = "the group stage";
        end_group();
        begin_once();
        errors_.clear();
        group_ = Group{};
        GroupHeader& g = group_->header;
        g.entry = entry;
        g.name = name;
        g.path = work_dir_ + name;
        const siftweed::GroupNameParts parts = siftweed::split_group_name(name);
        g.base = parts.base;
        g.mode = siftweed::scan_mode_for(parts.extension);
        g.kill_list_file = g.base + ".swl";
        listed_.insert(dos::lower(name));
    }
    void group_not_opened(int number) override {
        GroupHeader& g = group_->header;
        g.fate = GroupFate::cannot_open;
        g.reason = reason_of(number);
        const auto it = deleted_.find(dos::lower(g.path));
        if (it == deleted_.end()) return;
        if (it->second.why == DeletionReason::unwanted) {
            g.fate = GroupFate::unwanted;
            return;
        }
        g.earlier = it->second.entry;
        g.reason = "deleted earlier in this run (entry " + std::to_string(g.earlier) + ")";
    }
    void group_opened(const std::string& host_path, std::int64_t size) override {
        group_->host = host_path;
        group_->header.size = size;
        if (size == 0) group_->header.fate = GroupFate::empty;
    }
    // A file left empty by its first pass is an empty group file the second
    // time (kept: only -ZERODLU leaves it there).
    void group_read_again(const std::string& host_path) override {
        group_->header.earlier = replaced_by_[host_path];
        group_->header.fate = size_of_replaced(host_path) == 0 ? GroupFate::empty : GroupFate::filtered_again;
    }
    void group_kill_list_loaded(const siftweed::KillList& list, bool present) override {
        GroupHeader& g = group_->header;
        note_unreadable(g, g.kill_list_file, "siftweed filters without a group kill list");
        if (!options_.no_history) note_unreadable(g, g.base + ".khf", "its kill texts start without hits");
        if (const auto n = shown_error())
            g.notes.push_back("reading " + g.kill_list_file + " or its history fails with " + reason_of(*n) +
                              "; siftweed shows the number and goes on");
        g.kill_list_present = present;
        group_->kills = list;
        group_->run_kills = present ? &list : nullptr;
        if (options_.no_history || !present || !history_saved(g.base + ".khf")) return;
        g.earlier = saved_by_[dos::lower(g.base + ".khf")];
        g.notes.push_back(g.base + ".khf is saved by entry " + std::to_string(g.earlier) +
                          " before this group reads it; the stored hits are those it leaves");
    }
    siftweed::ScanSink* scan_witness() override {
        if (group_->header.mode == Mode::line) any_line_mode_ = true;
        sink_.group_begin(group_->header);
        group_->begun = true;
        group_->scanned = true;
        killed_.emplace([this](std::uint64_t number, const Hit& hit, const std::string& text,
                               std::string_view first_line) {
            if (settings_.list_killed) sink_.killed({number, hit.list, hit.index, text, first_line});
            if (settings_.replayed) {
                const GroupHeader& g = group_->header;
                const std::string list = hit.list == KillListId::global ? "siftweed.dat" : g.kill_list_file;
                now_kills_.add(g.entry, {g.name, g.mode, number, list, hit.index, text, std::string(first_line)});
            }
        });
        const bool line_mode = group_->header.mode == Mode::line;
        any_scanned_ = true;
        if (!line_mode && !options_.case_fold) any_exact_ = true;
        figures_.emplace(group_->header.mode, figure_matchers_, group_->run_kills, case_mode(options_.case_fold),
                         global_figures_, group_->figures);
        witness_.emplace(*killed_, *figures_);
        return &*witness_;
    }
    siftweed::LineScreen* line_screen() override { return figures_ && figures_->screens() ? &*figures_ : nullptr; }
    void group_abandoned(int number, const siftweed::RunRecordSink& record) override {
        group_->header.fate = GroupFate::abandoned;
        group_->totals.failure = reason_of(number);
        take_counts(record, 0);
    }
    void group_filtered(const siftweed::GroupOutcome& outcome) override {
        take_counts(outcome.record, outcome.bytes_after);
        replaced_by_[group_->host] = group_->header.entry;
    }

    void save_history(const siftweed::HistoryFile& file, const siftweed::KillList& list) override {
        RecordingActor::save_history(file, list);
        if (group_) saved_by_[dos::lower(file.name)] = group_->header.entry;
    }

protected:
    void deleted(const Deletion& d) override {
        if (d.why == DeletionReason::unwanted) {
            header_.unwanted.push_back({unwanted_line_, unwanted_entry_, d.dos_name, d.size});
            deleted_[dos::lower(d.dos_name)] = {d.why, 0};
            return;
        }
        deleted_[dos::lower(d.dos_name)] = {d.why, group_ ? group_->header.entry : 0};
        if (group_ && d.why == DeletionReason::small) group_->totals.deleted_after = true;
        if (group_ && d.why == DeletionReason::empty) group_->deleted_as_empty = true;
    }

private:
    struct Group {
        GroupHeader header;
        GroupTotals totals;
        std::string host;
        siftweed::KillList kills;   // as loaded, with its history
        const siftweed::KillList* run_kills = nullptr;  // the run's own, while it is read
        std::vector<std::uint64_t> hits_now;
        ListFigures figures;
        bool begun = false;    // group_begin handed on
        bool scanned = false;  // read through the scanner
        bool deleted_as_empty = false;
    };

    // The failures of a loading stage stop the report.
    void leave_stage() {
        if (const char* list = list_of_stage(stage_)) fail_on_errors(list);
    }

    void begin_once() {
        if (begun_) return;
        begun_ = true;
        sink_.begin(header_);
    }

    void take_counts(const siftweed::RunRecordSink& record, std::int64_t bytes_after) {
        GroupTotals& t = group_->totals;
        t.kept = record.kept();
        t.killed = record.killed();
        t.bytes_after = bytes_after;
        group_->hits_now = hits_of(record, KillListId::group, group_->kills.entries.size());
        const auto& global = record.hits(KillListId::global);
        spread_.add(group_->host, group_->header.name, global);
        if (global_now_.size() < global.size()) global_now_.resize(global.size(), 0);
        for (std::size_t i = 0; i < global.size(); ++i) global_now_[i] += global[i];
    }

    // The group just processed, to the sink.
    void end_group() {
        if (!group_) return;
        Group& group = *group_;
        witness_.reset();
        figures_.reset();
        killed_.reset();
        if (group.header.fate == GroupFate::empty && !options_.no_small_file_deletion && !group.deleted_as_empty) {
            const std::optional<int> n = shown_error();
            group.header.notes.push_back(std::string(empty_not_deleted) +
                                         (n ? "; siftweed shows " + reason_of(*n) + " and goes on" : ""));
        }
        if (!group.begun) sink_.group_begin(group.header);
        if (!group.scanned || !group.header.kill_list_present) {
            const bool counted = group.scanned || group.header.fate == GroupFate::abandoned;
            sink_.group_end(group.header, counted ? group.totals : GroupTotals{}, nullptr);
        } else {
            const TableSettings table{!options_.no_history, group.header.mode == Mode::line || options_.case_fold,
                                      settings_.stale_days, today_};
            KillTextTable kill_list = build_table(group.header.kill_list_file, group.header.base + ".khf",
                                                  group.kills, group.hits_now, table);
            add_figures(kill_list, group.figures, kept_);
            siftweed::KillMatcher own(group.kills, case_mode(table.folds_case));
            mark_covered(kill_list, group.kills, own, &figure_matchers_.global(case_mode(table.folds_case)));
            sink_.group_end(group.header, group.totals, &kill_list);
        }
        group_.reset();
    }

    static siftweed::CaseMode case_mode(bool folds) {
        return folds ? siftweed::CaseMode::fold_a_to_z : siftweed::CaseMode::exact;
    }

    // The work directory's host path, as the run's store records it.
    std::string host_of_work_directory() const {
        try {
            return rt_.fs.resolve_existing(work_dir_.empty() ? "." : work_dir_);
        } catch (const dos::BasicError&) {
            return "";
        }
    }

    // A work directory that is not there (or is a file) is what opening
    // every group file in it would fail with: a path not found.
    void require_work_directory() {
        if (work_dir_.empty()) return;
        int failure = 0;
        try {
            if (!std::filesystem::is_directory(rt_.fs.resolve_existing(work_dir_))) failure = dos::err::path_not_found;
        } catch (const dos::BasicError& e) {
            failure = e.number == dos::err::file_not_found ? dos::err::path_not_found : e.number;
        }
        if (failure != 0) throw ReportFailure{"work directory " + work_dir_, reason_of(failure)};
    }

    bool exists_as_entry(const std::string& name) const {
        try {
            rt_.fs.resolve_existing(name);
            return true;
        } catch (const dos::BasicError&) {
            return false;
        }
    }

    // A list every group depends on: missing is an empty list, unreadable
    // stops the report.
    void require_readable(const std::string& name) {
        const int n = open_error(rt_, name);
        if (n != 0 && n != dos::err::file_not_found) throw ReportFailure{name, reason_of(n)};
        // Not found, yet there: a directory or some other entry that is no
        // file; siftweed would take it for a missing list.
        if (n == dos::err::file_not_found && exists_as_entry(name))
            throw ReportFailure{name, "not an ordinary file; siftweed cannot read it and takes it as an empty list"};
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
        if (const int n = open_error(rt_, name); n != 0 && n != dos::err::file_not_found)
            g.notes.push_back(name + " cannot be read: " + reason_of(n) + "; " + consequence);
    }

    const ReportSettings& settings_;
    ReportSink& sink_;
    const std::string today_text_;
    std::optional<long> today_;
    siftweed::RunOptions options_;
    std::string work_dir_;  // "" or a path ending in a backslash
    RunHeader header_;
    bool begun_ = false;
    std::string stage_;
    bool listing_file_there_ = false;  // before the group list is read
    std::string early_end_;
    std::vector<int> errors_;  // told by the default trap since the last look
    siftweed::KillList global_kills_;       // as loaded, with its history
    std::vector<std::uint64_t> global_now_;  // hits of its kill texts in this run
    bool any_line_mode_ = false;
    std::optional<Group> group_;
    std::optional<KilledItems> killed_;
    std::optional<FigureSink> figures_;
    std::optional<siftweed::SinkChain<KilledItems, FigureSink>> witness_;
    FigureMatchers figure_matchers_;
    ListFigures global_figures_;
    KeptKills kept_;
    GroupSpread spread_;
    RunKills now_kills_;  // with a replay: what the current lists kill
    std::set<std::string> listed_;  // the group names of the group list, lower-cased
    bool any_scanned_ = false;  // a group file was read through the scanner
    bool any_exact_ = false;    // ... in message mode, compared case for case

    std::size_t unwanted_line_ = 0;  // lines of "kill-.grp" read
    std::string unwanted_entry_;     // the last of them
    struct Deleted {
        DeletionReason why;
        std::size_t entry;  // the group entry that deletes it (0: the unwanted-group list)
    };
    std::map<std::string, Deleted> deleted_;           // lower-cased DOS name -> why it goes
    std::map<std::string, std::size_t> replaced_by_;   // group host path -> the entry that replaced it
    std::map<std::string, std::size_t> saved_by_;      // lower-cased history name -> the entry that saved it
};

}  // namespace

std::string reason_of(int number) {
    return std::string(dos::error_message(number)) + " (error " + std::to_string(number) + ")";
}

void build_report(dos::Runtime& rt, const ReportSettings& settings, ReportSink& sink) {
    Recorder recorder(rt, settings, sink);
    try {
        siftweed::run_recorded(rt, recorder);
    } catch (const siftweed::ReaderStartRecorded&) {
        // The run ends where the reader would take over.
    } catch (const dos::EarlyEnd&) {
        throw ReportFailure{"siftweed would end before its first stage", recorder.early_end()};
    } catch (const dos::FatalError&) {
        // A reader that cannot be started ends siftweed with the fatal error
        // report, after every group file has been filtered.
        if (!recorder.in_finish_stage()) throw;
    } catch (const dos::BasicError&) {
        if (!recorder.in_finish_stage()) throw;
    }
    recorder.finish();
}

}  // namespace swreport
