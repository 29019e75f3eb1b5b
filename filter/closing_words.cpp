/*
 * Adds up what a run killed and deleted and turns it into closing lines. Telling appends to the
 * caller's list in a fixed order: notes, problems, the summary, then word of the run log. Notes
 * are dropped once told, while problems stay and also decide whether the log is mentioned.
 */
#include "filter/closing_words.h"

#include "state/run_log.h"

namespace siftweed {

namespace {

// "1 message", "2 messages".
std::string counted(std::int64_t n, const std::string& thing) {
    return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

void say(std::vector<std::string>& words, const std::string& line) { words.push_back(escape_controls("siftweed: " + line)); }

}  // namespace

// A count of zero or less is ignored, so a group file without kills does not add to the number of
// group files.
void ClosingWords::group_killed(const std::string& host_path, std::int64_t count, bool line_mode) {
    if (count <= 0) return;
    groups_with_kills_.insert(host_path);
    (line_mode ? killed_lines_ : killed_messages_) += count;
}

// Two messages and one line killed in one group file, with three files deleted, give "killed 2
// messages and 1 line in 1 group file, deleted 3 files", then the run id in parentheses. Empty
// when nothing was done.
std::string ClosingWords::summary(const Standing& standing) const {
    std::string done;
    if (killed_messages_ > 0) done = counted(killed_messages_, "message");
    if (killed_lines_ > 0) done += (done.empty() ? "" : " and ") + counted(killed_lines_, "line");
    if (!done.empty()) done = "killed " + done + " in " + counted(static_cast<std::int64_t>(groups_with_kills_.size()), "group file");
    if (deleted_files_ > 0) done += (done.empty() ? "deleted " : ", deleted ") + counted(deleted_files_, "file");
    if (done.empty()) return "";
    if (!standing.all_kept) return done + " (run " + standing.run_id + ", not all of it kept)";
    return done + " (swundo show " + standing.run_id + ")";
}

void ClosingWords::tell(std::vector<std::string>& words, const Standing& standing) {
    // Must come before summary_told_ is set, or the summary would never be told.
    const std::string what_was_done = standing.ended && !summary_told_ ? summary(standing) : "";
    summary_told_ = standing.ended;
    for (const std::string& n : notes_) say(words, n);
    notes_.clear();
    for (const std::string& p : problems_) say(words, p);
    if (!what_was_done.empty()) say(words, what_was_done);
    if (problems_.empty() && !standing.log_failed) return;
    if (standing.log_failed)
        say(words, "the run log " + standing.log_path + " could not be written: " + standing.log_failure);
    else if (standing.logged)
        say(words, "every event of this run is in " + standing.log_path);
}

}  // namespace siftweed
