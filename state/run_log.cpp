/*
 * Appends events to the log and drops old lines from it. Both write and prune go through locked,
 * which takes the state directory's lock, runs the work and turns a raised BasicError into the
 * remembered failure. The open descriptor and its status are shared from one line to the next;
 * prune leaves them alone, and open_log notices the replaced file at the next write.
 */
#include "state/run_log.h"

#include <chrono>

#include "errors/error.h"
#include "state/state_dir.h"
#include "state/state_files.h"

namespace siftweed {

std::string escape_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // A plain char may be signed: a UTF-8 byte such as 0xC3 would then be negative, pass as
        // below 0x20 and be escaped.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            constexpr char hex[] = "0123456789ABCDEF";
            out += "\\x";
            // High half first: a line feed, 10, becomes \x0A.
            out += hex[byte >> 4];
            out += hex[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

void RunLog::note_failure(int number) {
    if (failure_.empty()) failure_ = dos::error_words(number);
}

std::string RunLog::path() const { return logging() ? state_->path_of(run_log_name) : ""; }

template <class Body>
void RunLog::locked(Body&& body) {
    if (!logging()) return;
    // Another run's append or prune takes a moment at most.
    if (!state_->lock(std::chrono::seconds(10))) {
        note_failure(dos::err::permission_denied);
        return;
    }
    try {
        body();
    } catch (const dos::BasicError& e) {
        note_failure(e.number);
    }
    state_->unlock();
}

void RunLog::prune(std::time_t cutoff) {
    locked([&] {
        const auto text = dos::read_whole_file(*state_, run_log_name);
        if (!text) return;
        std::string kept;
        bool dropped = false;
        for (std::size_t at = 0; at < text->size();) {
            std::size_t end = text->find('\n', at);
            // The line feed stays part of the line, so kept lines are copied byte for byte; a last
            // line without one runs to the end of the text.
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
        // With nothing dropped the file is left as it is, so descriptors that runs hold on it stay
        // good.
        if (dropped) dos::replace_file_text(*state_, run_log_name, kept);
    });
}

int RunLog::open_log() {
    if (file_.open()) {
        // A prune's rename leaves this descriptor on the old file, which no longer has the name.
        // Call this under the lock, or a prune could come between the check and the write.
        const std::optional<dos::host::Status> named = state_->entry(run_log_name);
        if (named && named->same_file(file_status_)) return file_.get();
        file_ = dos::host::Descriptor();
    }
    dos::host::Descriptor fd = state_->append_file(run_log_name);
    // Asked before file_ is set: if it raises, file_ stays closed and the next line opens the log
    // afresh.
    file_status_ = dos::host::open_status(fd.get());
    file_ = std::move(fd);
    return file_.get();
}

void RunLog::write(std::string_view event) {
    const std::string line = local_iso_time(std::time(nullptr)) + " " + run_id_ + " " + escape_controls(event) + "\n";
    // Under the lock: a prune that replaced the log meanwhile has put its
    // new file under the name, which the line goes to.
    locked([&] { dos::host::write_all(open_log(), line.data(), line.size()); });
}

}  // namespace siftweed
