// The words a run of siftweed tells the user on standard error at its end:
// the notes and problems met on the way, one line of what it killed and
// deleted and how to see it again, and where its log is.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace siftweed {

class ClosingWords {
public:
    // Told at the end, before the problems.
    void note(std::string words) { notes_.push_back(std::move(words)); }
    void problem(std::string words) { problems_.push_back(std::move(words)); }
    bool any_problem() const { return !problems_.empty(); }
    // The problems told so far are not told again.
    void forget_problems() { problems_.clear(); }

    // What a group file, by its host path, lost to kill texts (lines in line
    // mode, else messages), and one file deleted. A group file filtered twice
    // (listed again, or again for a writer that appended meanwhile) counts
    // once among the group files.
    void group_killed(const std::string& host_path, std::int64_t count, bool line_mode);
    void file_deleted() { ++deleted_files_; }

    // How the run stands when its words are told.
    struct Standing {
        bool ended;            // the run's end was logged: the summary is told (once)
        std::string run_id;
        bool all_kept;         // the store kept everything the run took away
        bool logged;           // the run has a log
        bool log_failed;
        std::string log_path;
        std::string log_failure;
    };
    // Appends the lines not told yet to `words`, each "siftweed: ...", with
    // their control bytes escaped.
    void tell(std::vector<std::string>& words, const Standing& standing);

private:
    // "killed 3 messages in 1 group file, deleted 2 files (swundo show ID)",
    // or "" when the run killed and deleted nothing.
    std::string summary(const Standing& standing) const;

    std::vector<std::string> notes_;
    std::vector<std::string> problems_;
    bool summary_told_ = false;
    std::int64_t killed_messages_ = 0;
    std::int64_t killed_lines_ = 0;
    std::set<std::string> groups_with_kills_;
    int deleted_files_ = 0;
};

}  // namespace siftweed
