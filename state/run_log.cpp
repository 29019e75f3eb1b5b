#include "state/run_log.h"

#include "dos/error.h"
#include "state/state_files.h"
#include "state/state_dir.h"

namespace siftweed {

void RunLog::note_failure(int number) {
    if (failure_.empty()) failure_ = dos::error_words(number);
}

void RunLog::prune(std::time_t cutoff) {
    if (path_.empty()) return;
    try {
        const auto text = dos::read_whole_file(path_);
        if (!text) return;
        std::string kept;
        bool dropped = false;
        for (std::size_t at = 0; at < text->size();) {
            std::size_t end = text->find('\n', at);
            end = end == std::string::npos ? text->size() : end + 1;
            const std::string line = text->substr(at, end - at);
            at = end;
            const std::time_t when = parse_iso_time(line.substr(0, line.find(' ')));
            if (when != -1 && when < cutoff) {
                dropped = true;
                continue;
            }
            kept += line;
        }
        if (dropped) dos::replace_file_text(path_, kept);
    } catch (const dos::BasicError& e) {
        note_failure(e.number);
    }
}

void RunLog::write(std::string_view event) {
    if (path_.empty()) return;
    std::string line = local_iso_time(std::time(nullptr)) + " " + run_id_ + " ";
    for (const char c : event) line += (c == '\n' || c == '\r') ? ' ' : c;
    line += '\n';
    try {
        dos::append_to_file(path_, line);
    } catch (const dos::BasicError& e) {
        note_failure(e.number);
    }
}

}  // namespace siftweed
