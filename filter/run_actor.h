// The run's actor: everything a siftweed run does to the files goes through
// this one narrow interface, so that the run's stages exist once
// (run_sequence.h) and can be played in two worlds. siftweed's actor
// (disk_actor.h) does it; swreport's actor records what would be done and
// changes nothing, and answers the run's later reads as the files would
// stand by then (a file it would have deleted is missed by every lookup).
//
// The actor is also told, as the run goes, what it meets (the account
// calls): siftweed's actor ignores them, swreport's builds its report from
// them. They change nothing and decide nothing.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "filter/deletion_reason.h"
#include "filter/group_list.h"
#include "filter/kill_lists.h"
#include "filter/run_options.h"

namespace dos {
class DeletionWatch;
struct ProgramStart;
}

namespace siftweed {

class KilledGroupWriter;
class RunRecordSink;
class ScanSink;
class LineScreen;

// A group file about to be replaced by its work file. Both are open: the
// group file on channel::group_file, the work file on channel::work_file.
struct GroupReplacement {
    const std::string& dos_name;    // work directory + group name
    const std::string& group_host;  // the group file's host path
    const std::string& work_host;   // the work file's ("" when it goes nowhere)
    // What the scan killed, kept in the state directory (null when nothing
    // is kept): for a store that must be written before the group file goes.
    KilledGroupWriter* killed;
};

// What a group file became, for the account.
struct GroupOutcome {
    const std::string& dos_name;
    const RunRecordSink& record;  // kept, killed, the hits of each kill text
    std::int64_t bytes_after;     // the filtered text's size
};

// The stages of a run, as the actor and the run log are told of them.
namespace stage {
inline constexpr const char* unwanted_deletion = "the unwanted-group deletion";
inline constexpr const char* group_list = "the loading of the group list";
inline constexpr const char* global_kill_list = "the loading of the global kill list";
inline constexpr const char* global_history = "the loading of the global history";
inline constexpr const char* global_history_save = "the saving of the global history";
inline constexpr const char* finish = "the finish stage";
}  // namespace stage

// The reader is not started by a run that only records: it ends there.
struct ReaderStartRecorded {};

class RunActor {
public:
    using Spared = std::function<bool(std::string_view name)>;
    virtual ~RunActor() = default;

    // ---- What the run does to the files.

    // How the group list's wildcard entries are listed: through the command
    // interpreter (which writes and deletes "siftweed.tmp") or in memory.
    virtual WildcardListing wildcard_listing() const = 0;
    // Deletes every file `dos_name` matches, those `spared` holds for left
    // out; raises as dos::Channels::remove, whose checks it makes; `watch`
    // (when given) is told of each.
    virtual void delete_files(std::string_view dos_name, const Spared& spared, DeletionReason why,
                              dos::DeletionWatch* watch) = 0;
    // Opens the work file of a group on channel::work_file; returns its host
    // path, "" when it goes nowhere.
    virtual std::string open_work_file(const std::string& dos_name) = 0;
    // Removes the work file of an empty group (closed before).
    virtual void remove_work_file(const std::string& dos_name) = 0;
    // Puts the work file in place of the group file and closes both; raises
    // (75) when the group file may not be replaced or is no longer as read.
    // Returns how many bytes writers appended to the old file after the
    // replacement (they waited for its lock), now at the end of the new
    // one and to be filtered with it.
    virtual std::int64_t replace_group_file(const GroupReplacement& replacement) = 0;
    // The size of a group file just replaced; nullopt when it cannot be
    // read (the failure is shown as any step's).
    virtual std::optional<std::int64_t> size_after_replacement(const std::string& dos_name) = 0;
    // A history file rewritten from a list (kill_lists.h).
    virtual void save_history(const HistoryFile& file, const KillList& list) = 0;
    // The history a file holds because this run saved it, when the file's own
    // bytes do not show it (a recording); null when the file is to be read.
    virtual const KillList* history_saved(const std::string& dos_name) const = 0;
    // Opens the reader's "lw.chn" on `channel`.
    virtual void open_chain_file(int channel, const std::string& dos_name) = 0;
    // Starts the reader in place of this program: returns only by raising.
    virtual void start_reader(const dos::ProgramStart& start) = 0;
    // True when a group file this run replaced is read again, but its new
    // text is not to be had (a recording writes none). The group stage then
    // tells group_read_again() and goes on; the real run filters that text
    // again, which kills nothing more: each unit of it passed the same lists.
    virtual bool text_not_held(const std::string& group_host) const = 0;
    // The name a kill list file ("siftweed.dat", `<base>.swl`) is read
    // under: itself, or the same list elsewhere (a replay of edited lists).
    virtual std::string kill_list_file(const std::string& name) { return name; }

    // ---- The account: what the run meets, as it goes.

    // The command tail read: the run's options and work directory.
    virtual void started(const RunOptions& /*options*/, const std::string& /*work_dir*/) {}

    // The group list's entry (1-based) about to be processed.
    virtual void group_begins(std::size_t /*entry*/, const std::string& /*name*/) {}
    virtual void group_not_opened(int /*number*/) {}
    virtual void group_opened(const std::string& /*host_path*/, std::int64_t /*size*/) {}
    virtual void group_read_again(const std::string& /*host_path*/) {}
    // The group kill list as loaded (with its history), whether present.
    virtual void group_kill_list_loaded(const KillList& /*list*/, bool /*present*/) {}
    // A sink that hears the scan beside the run's own, or null.
    virtual ScanSink* scan_witness() { return nullptr; }
    // What the scan of the witness just given may ask before it searches a
    // line (scan_sink.h), or null.
    virtual LineScreen* line_screen() { return nullptr; }
    // The group left as it was; `record` holds what the scan had heard.
    virtual void group_abandoned(int /*number*/, const RunRecordSink& /*record*/) {}
    virtual void group_filtered(const GroupOutcome& /*outcome*/) {}
    // The global kill list as loaded, with its history when one is kept.
    virtual void global_kill_list_loaded(const KillList& /*list*/) {}
    // The run ends before its first stage, and why.
    virtual void ended_early(const std::string& /*why*/) {}
    // A failure the default trap shows (or keeps silent, 52 and 53).
    virtual void error(int /*number*/) {}
    // The stage the run enters ("the loading of the group list", ...).
    virtual void stage(const std::string& /*what*/) {}
};

}  // namespace siftweed
