// The lines of a message read so far whose fate is not yet known, each as
// the group file holds it followed by CR LF. Lines that stand in the group
// file's buffer with their CR LF, one after the other, are held there as one
// run of bytes, not copied; the run is copied into a block of text of its own
// only when the buffer is about to be read into again, or when a line comes
// that was gathered elsewhere (it spanned a refill, held 0 bytes) or did not
// end in CR LF. Written out, the text is the block, then the run.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "dos/text_channel.h"

namespace siftweed {

class HeldMessage {
public:
    // `line` as read_line gave it; `in_place` the channel's line_with_crlf().
    void add(std::string_view line, std::string_view in_place) {
        ++lines_;
        line_bytes_ += line.size();
        // The common line: in place with its CR LF, right after the run
        // (which may be empty, standing where the last line ended).
        if (!in_place.empty() && in_place.data() == run_end_) {
            run_end_ += in_place.size();
            return;
        }
        add_other(line, in_place);
    }

    // The run of the buffer copied into the block: the buffer may change.
    void keep_copy();

    std::size_t lines() const { return lines_; }
    std::size_t line_bytes() const { return line_bytes_; }  // without the line ends

    // The text to `out`: the run lent from the buffer when `out` borrows it.
    void write_to(dos::OutputChannel& out) const {
        if (!block_.empty()) out.print(block_);
        if (run_end_ != run_begin_) out.print_lent(run());
    }
    // The text to `out`, copied.
    void copy_to(dos::OutputChannel& out) const {
        if (!block_.empty()) out.print(block_);
        if (run_end_ != run_begin_) out.print(run());
    }

    // Nothing held; the next line may start a run where the last one ended.
    void clear() {
        block_.clear();
        run_begin_ = run_end_;
        lines_ = 0;
        line_bytes_ = 0;
    }

private:
    void add_other(std::string_view line, std::string_view in_place);
    std::string_view run() const { return {run_begin_, static_cast<std::size_t>(run_end_ - run_begin_)}; }

    std::string block_;
    const char* run_begin_ = nullptr;  // the lines in the buffer: [run_begin_, run_end_)
    const char* run_end_ = nullptr;
    std::size_t lines_ = 0;
    std::size_t line_bytes_ = 0;
};

}  // namespace siftweed
