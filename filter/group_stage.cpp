#include "filter/group_stage.h"

#include <chrono>

#include "dos/channel_table.h"
#include "errors/control.h"
#include "errors/error.h"
#include "host/host_files.h"
#include "state/state_files.h"
#include "filter/error_policy.h"
#include "filter/group_list.h"
#include "filter/held_message.h"
#include "filter/history_sink.h"
#include "filter/kill_lists.h"
#include "filter/run_actor.h"
#include "filter/run_record_sink.h"
#include "filter/safety_net.h"
#include "filter/run_context.h"
#include "filter/scanner.h"
#include "filter/status_screen.h"
#include "filter/work_file_sink.h"
#include "filter/work_files.h"

namespace siftweed {

namespace {

using dos::Traps;

// How long a group file locked by another program is waited for.
constexpr std::chrono::seconds group_lock_wait{10};
// How often a group that received late appends is filtered again.
constexpr int late_passes = 3;

// One group file from its open to its replacement.
class GroupProcess {
public:
    GroupProcess(RunContext& run, const std::string& name)
        : run_(run),
          act_(run.act),
          files_(run.files),
          traps_(run.traps),
          screen_(run.screen),
          name_(name),
          group_path_(run.work_dir + name),
          work_path_(run.work_dir + work_file_name),
          parts_(split_group_name(name)),
          // The abandon trap: any failure of the work file, the spill file,
          // the group file's reading or the replacement ends this group.
          abandon_trap_([this](int number) {
              show_error(screen_, number);
              run_.net.group_abandoned(group_path_, group_host_, number);
              act_.group_abandoned(number, record_);
          }),
          record_(parts_.base + ".swl", &held_, &run.global_kills, &run.group.kills) {}

    // True when the group is to be filtered again: writers that waited for
    // its lock appended to the old file after the replacement, and what
    // they wrote now stands unfiltered at the end of the new one.
    bool run() {
        // A break ends the run at once: the work and spill files, under their
        // own names too (an old file of such a name counts as replaced), go.
        try {
            run_steps();
            return late_ > 0;
        } catch (const dos::KeyboardBreak&) {
            if (!work_host_.empty()) dos::host::remove_quietly(work_host_);
            if (!spill_host_.empty()) dos::host::remove_quietly(spill_host_);
            throw;
        }
    }

private:
    void run_steps() {
        run_.step("the opening of the group file " + group_path_);
        if (!open_group_file()) return;
        group_host_ = files_.host_path(channel::group_file);
        if (act_.text_not_held(group_host_)) return read_again();
        if (!lock_group_file()) return abandon();
        run_.step("the making of the work file for " + group_path_);
        if (!create_work_file()) return abandon();
        run_.step("the group stage, at " + group_path_);
        size_ = show_name_and_size();
        act_.group_opened(group_host_, size_);
        if (size_ == 0) return delete_empty_group();
        load_group_kill_list();
        run_.step("the filtering of " + group_path_);
        killed_ = run_.net.killed_writer(name_, group_path_, group_host_,
                                         scan_mode_for(parts_.extension) == ScanMode::line);
        record_.keep_in(killed_.get());
        held_.hold_killed_up_to(killed_ ? static_cast<std::size_t>(KilledGroupWriter::longest_held) : 0);
        if (!filter()) return abandon();
        show_outcome();
        run_.step("the replacement of " + group_path_);
        if (!replace_group_file()) return abandon();
        const std::optional<std::int64_t> after = act_.size_after_replacement(group_path_);
        record_filtered(after.value_or(0));
        run_.step("the group stage, at " + group_path_);
        delete_if_small(after);
        if (!run_.options.no_history) act_.save_history(group_history_file(parts_.base), run_.group.kills);
    }

    // A file whose filtered text the actor does not hold (run_actor.h).
    void read_again() {
        files_.close(channel::group_file);
        act_.group_read_again(group_host_);
    }

    // The group-open trap: the channel is closed and the name is shown.
    bool open_group_file() {
        const Traps::Handling group_open_trap = [&](int number) {
            files_.close(channel::group_file);
            show(screen_, field::name, name_);
            run_.net.group_not_opened(group_path_, number);
            act_.group_not_opened(number);
        };
        return traps_.step(group_open_trap, [&] { files_.open_input(channel::group_file, group_path_); });
    }

    // Writers that lock the group file wait while it is filtered, so nothing
    // they append can fall between the reading and the replacement. A lock
    // held elsewhere past the wait leaves the group as it is (70).
    bool lock_group_file() {
        return traps_.step(abandon_trap_, [&] {
            if (!files_.reader(channel::group_file).lock(group_lock_wait, dos::check_break))
                dos::raise_error(dos::err::permission_denied);
        });
    }

    // No store, no kill: a group whose killed units could not be kept is
    // left as it is, the store's error shown as the work file's would be.
    bool create_work_file() {
        return traps_.step(abandon_trap_, [&] {
            if (!run_.net.may_take_away()) dos::raise_error(run_.net.store_unready_number());
            work_host_ = act_.open_work_file(work_path_);
        });
    }

    std::int64_t show_name_and_size() {
        std::int64_t size = 0;
        traps_.step([&] {
            show(screen_, field::name, name_);
            size = files_.size(channel::group_file);
            show(screen_, field::size, size);
        });
        return size;
    }

    // An empty group file goes with its work file; no kill list is loaded.
    // The group file stays open, and locked, until its work file is gone; a
    // file that received bytes meanwhile (from a writer that does not lock)
    // is no longer empty and stays.
    void delete_empty_group() {
        traps_.step([&] { files_.close(channel::work_file); });
        traps_.step([&] { act_.remove_work_file(work_path_); });
        bool still_empty = true;
        traps_.step([&] { still_empty = files_.reader(channel::group_file).unchanged_since_read(group_host_); });
        files_.close(channel::group_file);
        if (still_empty && !run_.options.no_small_file_deletion) remove_group_file(DeletionReason::empty);
    }

    void remove_group_file(DeletionReason why) {
        const auto watch = run_.net.deletions(why, run_.work_dir);
        traps_.step([&] { act_.delete_files(group_path_, nullptr, why, watch.get()); });
    }

    void load_group_kill_list() {
        GroupState& group = run_.group;
        group.kills_present = siftweed::load_group_kill_list(run_.rt, parts_.base, group.kills, !run_.options.no_history,
                                                             run_.today.text(), run_.saved_history(),
                                                             act_.kill_list_file(parts_.base + ".swl"));
        act_.group_kill_list_loaded(group.kills, group.kills_present);
    }

    // The group file through the scanner into the work file, then the bytes
    // behind its text: they are no data for the filter, but they are not
    // lost, so that the replaced file ends as the old one did (a DOS program
    // ends its text with a Ctrl-Z; messages a later tool appended after it
    // must survive the next run). The work file reaches the disk when it is
    // closed.
    bool filter() {
        return traps_.step(abandon_trap_, [&] {
            const KillList* group = run_.group.kills_present ? &run_.group.kills : nullptr;
            const CaseMode message_case = run_.options.case_fold ? CaseMode::fold_a_to_z : CaseMode::exact;
            Scanner scanner(scan_mode_for(parts_.extension), run_.global_kills, group, message_case,
                            run_.global_matchers);
            dos::InputChannel& in = files_.reader(channel::group_file);
            WorkFileSink work({screen_, files_.writer(channel::work_file), files_, run_.work_dir + spill_file_name,
                               spill_host_, held_, !run_.options.no_sample, message_memory_budget,
                               /*goes_nowhere=*/work_host_.empty()});
            HistorySink history(run_.global_kills, run_.group.kills, run_.today);
            // The sinks in a chain of direct calls; the actor's witness, when
            // it has one, hears the scan too.
            auto scan_into = [&](auto&... sinks) {
                SinkChain<std::remove_reference_t<decltype(sinks)>...> chain(sinks...);
                scanner.scan(in, chain);
            };
            ScanSink* witness = act_.scan_witness();
            scanner.screen_lines_with(act_.line_screen());
            if (run_.options.no_history && witness)
                scan_into(work, record_, *witness);
            else if (run_.options.no_history)
                scan_into(work, record_);
            else if (witness)
                scan_into(work, history, record_, *witness);
            else
                scan_into(work, history, record_);
            kept_ = work.kept();
        });
    }

    // The final retained display (messages or lines written), the size of
    // the group file and "Cleaning up.", which leaves colour 3 in force.
    void show_outcome() {
        traps_.step([&] { show(screen_, field::retained, kept_); });
        traps_.step([&] { show(screen_, field::position, files_.size(channel::group_file)); });
        traps_.step([&] {
            screen_.color(colour::cyan);
            show(screen_, field::cleaning, "Cleaning up.");
        });
    }

    void record_filtered(std::int64_t after) {
        if (killed_) killed_->commit();
        run_.net.group_filtered(group_path_, group_host_, size_, after, record_,
                                scan_mode_for(parts_.extension) == ScanMode::line);
        act_.group_filtered({group_path_, record_, after});
    }

    // The group file stays open, and locked, until it has been replaced
    // (the actor's replacement says how).
    bool replace_group_file() {
        return traps_.step(abandon_trap_, [&] {
            late_ = act_.replace_group_file({group_path_, group_host_, work_host_, killed_.get()});
        });
    }

    // The filtered text of at most the small-file threshold is deleted.
    void delete_if_small(std::optional<std::int64_t> size) {
        const bool small = size && *size <= small_file_threshold;
        if (small && !run_.options.no_small_file_deletion) remove_group_file(DeletionReason::small);
    }

    // Removes what an abandoned group leaves: the open channels, the work
    // file and the spill file. The group file itself is not touched.
    void abandon() {
        files_.close(channel::group_file);
        files_.discard(channel::work_file);
        files_.discard(channel::spill_file);
        // Either may already stand under its name.
        dos::host::remove_quietly(work_host_);
        dos::host::remove_quietly(spill_host_);
    }

    RunContext& run_;
    RunActor& act_;
    dos::Channels& files_;
    Traps& traps_;
    dos::Console& screen_;
    const std::string& name_;
    const std::string group_path_;
    const std::string work_path_;
    const GroupNameParts parts_;
    const Traps::Handling abandon_trap_;
    std::string work_host_;
    std::string spill_host_;
    std::string group_host_;
    std::int64_t size_ = 0;
    std::int64_t late_ = 0;  // bytes appended to the old file after its replacement
    std::unique_ptr<KilledGroupWriter> killed_;  // what the scan kills, kept
    // The message being read: filled by the work file's sink, read by the
    // run record for the store.
    HeldMessage held_;
    RunRecordSink record_;  // what the scan did, for the log, the store and the actor
    dos::Single kept_ = 0;  // the retained field at the end: messages or lines written
};

}  // namespace

void run_group_stage(RunContext& run) {
    draw_status_screen(run.screen);
    for (std::size_t i = 0; i < run.groups.size(); ++i) {
        const std::string& name = run.groups[i];
        if (name.empty()) continue;
        draw_status_screen(run.screen);
        run.act.group_begins(i + 1, name);
        // What came late is filtered with the group before it is done; a
        // stream of late writers is not followed for ever.
        for (int pass = 0; GroupProcess(run, name).run() && pass < late_passes; ++pass) draw_status_screen(run.screen);
    }
}

}  // namespace siftweed
