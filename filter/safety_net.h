// The safety net of a run: the run log and the killed store in the state
// directory, and what they give the words the run tells the user at its end
// (closing_words.h). Nothing here changes what the DOS side sees by itself:
// a state that cannot be had or trusted is noted, and store_ready() tells
// the group stage whether what it would take away can be kept.
#pragma once
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "dos/channel_table.h"
#include "filter/deletion_reason.h"
#include "state/killed_store.h"
#include "state/run_log.h"
#include "state/state_dir.h"
#include "filter/closing_words.h"

namespace dos {
struct Runtime;
class HeldFile;
}  // namespace dos

namespace siftweed {

class RunRecordSink;

class SafetyNet {
public:
    SafetyNet(dos::Runtime& rt, StatePlace place, std::time_t start, long process_id);

    // The state directory made, old log lines and old runs pruned, the start
    // of the run logged.
    void start_run(const std::string& work_dir);
    // What the run is doing, for the words about a failure.
    void step(std::string what) { step_ = std::move(what); }

    // A failure under the default policy (shown or not).
    void error(int number);
    // A group file that cannot be opened.
    void group_not_opened(const std::string& dos_name, int number);
    // A group left as it was after a failure.
    void group_abandoned(const std::string& dos_name, const std::string& host_path, int number);
    // A writer for the killed units of a group about to be read; null when
    // nothing is kept.
    std::unique_ptr<KilledGroupWriter> killed_writer(const std::string& group_name, const std::string& dos_name,
                                                     const std::string& host_path, bool line_mode);
    // A group replaced by its filtered text: logged, and what it killed
    // (lines in line mode, else messages) counted for the closing summary.
    void group_filtered(const std::string& dos_name, const std::string& host_path, std::int64_t before,
                        std::int64_t after, const RunRecordSink& record, bool line_mode);

    // A watch for the deletions of one removal; it keeps each deleted file
    // in the store and logs it.
    std::unique_ptr<dos::DeletionWatch> deletions(DeletionReason why, std::string dos_dir);

    // The end of the run: logged, and the words for the user set.
    void end_run(const std::string& how);
    // The end of a run that ends by itself, without the reader: 2 when a
    // problem was told (a script sees the failure), else 0; logged as that
    // exit status. Returns the status.
    int end_run_without_reader();
    // The reader, started at the run's end, could not be started: the run
    // ends with the fatal report after all (logged as its end, unless the
    // hand-back was logged as the end already). `why`: what kept a DOS
    // reader from its emulator, or "".
    void reader_not_started(int number, const std::string& why = "");
    // A run that ends before its first stage, and why.
    void ended_early(const std::string& why);

    bool active() const { return state_.held(); }
    // Whether the store can keep what the run takes away (made on the first
    // call): false when the state directory was refused or the store
    // cannot be written, and with SIFTWEED_KEEP_DAYS=off.
    bool store_ready();
    // Whether the run may kill and delete: with a store that is ready, or
    // without one only when SIFTWEED_KEEP_DAYS=off says so. The first
    // refusal is told in the closing words.
    bool may_take_away();
    // Why there is no store, in words, and the error number to show for it.
    std::string store_unready_words() const;
    int store_unready_number() const;
    RunLog& log() { return log_; }
    KilledStore& store() { return store_; }

private:
    friend class KeptDeletion;
    void problem(const std::string& words);
    // The files read that hold line feeds without carriage returns: logged,
    // and told at the end (no problem: the files are read as the rules say).
    void note_lone_line_feeds();
    // The DOS words of an error with the host's reason for the failure
    // handled last beside them.
    std::string failure_words(int number) const;
    bool work_dir_exists() const;
    // A killed store that could not be written is a problem, told once.
    void note_store_failure();
    // The closing words not told yet, with how the run stands.
    void tell_problems();
    // A line of the log; the ones before the run's start wait for it.
    void event(const std::string& text);
    std::string host_of(const std::string& dos_name) const;

    dos::Runtime& rt_;
    StatePlace place_;
    dos::host::HeldDirectory state_;  // held once trusted, at the run's start
    std::string state_refusal_;
    ClosingWords words_;
    std::time_t start_;
    std::string run_id_;
    RunLog log_;
    KilledStore store_;
    std::string work_dir_;
    std::string step_;
    std::vector<std::string> early_events_;
    bool started_ = false;
    bool ended_ = false;
    bool store_failure_noted_ = false;
    bool no_store_told_ = false;
    // The step and file of the last failure other than "Bad file name or
    // number": a file that could not be opened, whose reads and writes then
    // fail with that number.
    std::string failed_step_;
    std::string failed_name_;
    bool missing_work_dir_told_ = false;
};

}  // namespace siftweed
