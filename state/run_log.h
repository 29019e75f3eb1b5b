// The run log, siftweed.log in the state directory: one line per event of a
// run, each beginning with the local time (ISO 8601) and the run's id, plain
// text for people and grep. Best effort: a log that cannot be written changes
// nothing of the run; the first failure is remembered so that the run can
// say so at its end.
#pragma once
#include <ctime>
#include <string>
#include <string_view>

namespace siftweed {

inline constexpr std::string_view run_log_name = "siftweed.log";

class RunLog {
public:
    // An empty path logs nothing.
    RunLog(std::string path, std::string run_id) : path_(std::move(path)), run_id_(std::move(run_id)) {}

    // Drops the lines written before `cutoff` (all earlier lines when the
    // cutoff is now); a line whose time cannot be read stays.
    void prune(std::time_t cutoff);
    // One event; line ends inside it become blanks.
    void write(std::string_view event);

    const std::string& path() const { return path_; }
    bool failed() const { return !failure_.empty(); }
    const std::string& failure() const { return failure_; }

private:
    void note_failure(int number);

    std::string path_;
    std::string run_id_;
    std::string failure_;
};

}  // namespace siftweed
