// The lines of a message read so far whose fate is not yet known, each as
// the work file takes it: its text followed by CR LF. A line read with
// exactly those bytes is held as read; any other (a lone CR, bytes of value
// 0, a last line without its end) as its text and CR LF.
//
// For a work file that goes nowhere the lines are only counted: what such a
// file is told is its size, which is the same whether the bytes were
// gathered or not (each line is its text and two bytes of line end).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "dos/line_source.h"
#include "dos/text_channel.h"

namespace siftweed {

class HeldMessage {
public:
    // `keeps_text` false: the lines are counted, not held (see above).
    explicit HeldMessage(bool keeps_text = true) : keeps_text_(keeps_text) {}

    void add(const dos::Line& line) {
        ++lines_;
        line_bytes_ += line.text.size();
        if (!keeps_text_) return;
        if (line.text_then_crlf)
            text_.append(line.bytes);
        else
            text_.append(line.text).append("\r\n", 2);
    }

    std::size_t lines() const { return lines_; }
    std::size_t line_bytes() const { return line_bytes_; }  // without the line ends

    void write_to(dos::OutputChannel& out) const {
        if (keeps_text_)
            out.print(text_);
        else
            out.pass_lines(static_cast<std::int64_t>(line_bytes_ + 2 * lines_));
    }

    // Nothing held.
    void clear() {
        text_.clear();
        lines_ = 0;
        line_bytes_ = 0;
    }

private:
    bool keeps_text_;
    std::string text_;
    std::size_t lines_ = 0;
    std::size_t line_bytes_ = 0;
};

}  // namespace siftweed
