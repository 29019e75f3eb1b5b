// The message-mode filter. A message is a run of lines up to and including
// the first line whose first character is "." (or up to the end of the file).
// A message in which any line holds a kill text (global list first, then the
// group list; the first hit only) is discarded; every other message is
// written to the work file with its lines and one empty line.
//
// A message is held in a buffer of at most 1000 lines, and of at most the
// memory budget's worth of text; a longer one passes through the spill file.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace siftweed {
struct RunContext;

// Filters the group file on channel 1 into the work file on channel 3.
// `spill_host` receives the host path of the spill file while one exists.
void filter_messages(RunContext& run, std::string& spill_host);

// The lines of the message being read, each kept with its line end, in one
// block of text so that writing them out is one copy.
class MessageBuffer {
public:
    static constexpr std::size_t slots = 1000;
    void add(std::string_view line) {
        text_.append(line);
        text_.append("\r\n", 2);
        line_bytes_ += line.size();
        ++lines_;
    }
    void clear() {
        text_.clear();
        line_bytes_ = 0;
        lines_ = 0;
    }
    std::string_view text() const { return text_; }
    std::size_t line_bytes() const { return line_bytes_; }
    std::size_t lines() const { return lines_; }

private:
    std::string text_;
    std::size_t line_bytes_ = 0;
    std::size_t lines_ = 0;
};

}  // namespace siftweed
