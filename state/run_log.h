// The run log, siftweed.log in the state directory: one line per event of a
// run, each beginning with the local time (ISO 8601) and the run's id, plain
// text for people and grep. Every line is appended, and the log pruned,
// under an exclusive lock on the state directory, so that runs at the same
// time never lose each other's lines. The log stays open between lines; a
// line goes to the file under the name, opened again when a prune of
// another run has put a new one there. Best effort: a log that cannot be
// written changes nothing of the run; the first failure is remembered so
// that the run can say so at its end.
#pragma once
#include <ctime>
#include <string>
#include <string_view>

#include "host/held_directory.h"

namespace siftweed {

inline constexpr std::string_view run_log_name = "siftweed.log";

// A text as it may go to a terminal or the log: every control byte (below
// 32, and 127) as \xNN, every other byte as it is.
std::string escape_controls(std::string_view text);

class RunLog {
public:
    // No state directory (nullptr, or none held) logs nothing.
    explicit RunLog(const dos::host::HeldDirectory* state = nullptr, std::string run_id = {})
        : state_(state), run_id_(std::move(run_id)) {}

    // Drops the lines written before `cutoff` (all earlier lines when the
    // cutoff is now); a line whose time cannot be read stays.
    void prune(std::time_t cutoff);
    // One event; its control bytes (line ends among them) escaped.
    void write(std::string_view event);

    bool logging() const { return state_ && state_->held(); }
    std::string path() const;
    bool failed() const { return !failure_.empty(); }
    const std::string& failure() const { return failure_; }

private:
    void note_failure(int number);
    // Runs `body` under the log's lock; a lock not had is a failure.
    template <class Body>
    void locked(Body&& body);

    // The log file as opened by the last line written (not open before).
    int open_log();

    const dos::host::HeldDirectory* state_;
    std::string run_id_;
    std::string failure_;
    dos::host::Descriptor file_;
    dos::host::Status file_status_;
};

}  // namespace siftweed
