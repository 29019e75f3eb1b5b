// The message being read while its fate is not yet known, held once for
// both who need it: its lines' bytes as read, in one run, which the killed
// store takes when the message is killed; and, for the work file, where each
// line's written form (its text followed by CR LF) differs from its bytes.
// That is so only for a line read with a lone CR, with bytes of value 0 or
// without a line end (the last of the file): for such a line its place and
// its text are noted beside the run, and the work file gets the text and
// CR LF there instead.
//
// The group stage makes one, the work file's sink fills it (the only one to
// change it) and the run record reads it when a message ends, after the
// work file's sink, in the order of their sink chain. A killed message is
// held on only for a store, and only up to the store's limit (store_limit);
// a message whose first lines went to the spill file, or that grew past the
// limit once killed, is held no longer whole: the store copies it from the
// group file instead.
//
// For a work file that goes nowhere the lines are only counted (count_only):
// what such a file is told is its size, which is the same whether the bytes
// were gathered or not (each line is its text and two bytes of line end).
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/line_source.h"
#include "dos/text_channel.h"

namespace siftweed {

class HeldMessage {
public:
    // How many bytes of a killed message are held for the killed store; 0
    // (no store) holds none: nothing of a killed message is written.
    void hold_killed_up_to(std::size_t bytes) { store_limit_ = bytes; }
    // From now on lines are counted, not held; no message is held whole.
    void count_only() {
        keeps_text_ = false;
        drop();
    }

    // A line of a message no kill text has taken so far. The first line
    // after end_message() begins the next message.
    void add(const dos::Line& line) {
        if (ended_) start_message();
        ++lines_;
        line_bytes_ += line.text.size();
        if (!keeps_text_) return;
        if (!line.text_then_crlf) note_other_line(line);
        bytes_.append(line.bytes);
    }
    // The line that took the message, and each later line of it.
    void add_killed(const dos::Line& line) {
        if (ended_) start_message();
        if (!whole_ || bytes_.size() + line.bytes.size() > store_limit_) {
            drop();
            return;
        }
        bytes_.append(line.bytes);
    }
    // The message has ended: what is held stays readable until the next
    // line comes.
    void end_message() { ended_ = true; }

    // Lines and bytes of text (without the line ends) held since the
    // message began or was last spilled.
    std::size_t lines() const { return lines_; }
    std::size_t line_bytes() const { return line_bytes_; }

    // The held lines as the work file takes them.
    void write_to(dos::OutputChannel& out) const {
        if (!keeps_text_) {
            out.pass_lines(static_cast<std::int64_t>(line_bytes_ + 2 * lines_));
            return;
        }
        std::size_t from = 0;
        for (const OtherLine& line : others_) {
            out.print(std::string_view(bytes_).substr(from, line.at - from));
            out.print_line(std::string_view(other_text_).substr(line.text_at, line.text_size));
            from = line.at + line.size;
        }
        out.print(std::string_view(bytes_).substr(from));
    }
    // The held lines went to the spill file: the message is no longer held
    // whole.
    void spilled() { drop(); }

    // The message's bytes as read, when every one of them is held.
    std::optional<std::string_view> whole_bytes() const {
        if (!whole_) return std::nullopt;
        return std::string_view(bytes_);
    }

private:
    // A line whose bytes are not its text and CR LF.
    struct OtherLine {
        std::size_t at;       // where its bytes begin in bytes_
        std::size_t size;     // how many there are
        std::size_t text_at;  // its text in other_text_
        std::size_t text_size;
    };

    void note_other_line(const dos::Line& line) {
        others_.push_back({bytes_.size(), line.bytes.size(), other_text_.size(), line.text.size()});
        other_text_.append(line.text);
    }
    // Nothing held, and not the whole message.
    void drop() {
        bytes_.clear();
        other_text_.clear();
        others_.clear();
        lines_ = 0;
        line_bytes_ = 0;
        whole_ = false;
    }
    void start_message() {
        drop();
        whole_ = keeps_text_;
        ended_ = false;
    }

    std::string bytes_;
    std::string other_text_;
    std::vector<OtherLine> others_;
    std::size_t lines_ = 0;
    std::size_t line_bytes_ = 0;
    std::size_t store_limit_ = 0;
    bool keeps_text_ = true;
    bool whole_ = true;
    bool ended_ = false;
};

}  // namespace siftweed
