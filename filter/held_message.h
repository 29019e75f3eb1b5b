// The lines of a message read so far whose fate is not yet known, each as
// the group file holds it followed by CR LF. Lines that stand in the group
// file's buffer with their CR LF, one after the other, are held there as one
// run of bytes, not copied; the run is copied into a block of text of its own
// only when the buffer is about to be read into again, or when a line comes
// that was gathered elsewhere (it spanned a refill, held 0 bytes) or did not
// end in CR LF. Written out, the text is the block, then the run.
#pragma once
#include <cstddef>
#include <string_view>

#include "conventions/channel.h"
#include "filter/scan_sink.h"

namespace siftweed {

class HeldMessage {
public:
    // `line` as read_line gave it; `in_place` the channel's line_with_end().
    void add(std::string_view line, std::string_view in_place) {
        const bool crlf_in_place = in_place.data() == line.data() && in_place.size() == line.size() + 2;
        if (crlf_in_place && (run_bytes_ == 0 || run_ + run_bytes_ == in_place.data())) {
            if (run_bytes_ == 0) run_ = in_place.data();
            run_bytes_ += in_place.size();
            ++run_lines_;
            return;
        }
        keep_copy();
        if (crlf_in_place) {
            run_ = in_place.data();
            run_bytes_ = in_place.size();
            run_lines_ = 1;
        } else {
            block_.add(line);
        }
    }

    // The run of the buffer copied into the block: the buffer may change.
    void keep_copy() {
        if (run_bytes_ == 0) return;
        block_.add_with_ends({run_, run_bytes_}, run_lines_);
        run_bytes_ = 0;
        run_lines_ = 0;
    }

    std::size_t lines() const { return block_.lines() + run_lines_; }
    // Without the line ends.
    std::size_t line_bytes() const { return block_.line_bytes() + run_bytes_ - 2 * run_lines_; }

    // The text to `out`: the run lent from the buffer when `out` borrows it.
    void write_to(conv::OutputChannel& out) const {
        if (!block_.text().empty()) out.print(block_.text());
        if (run_bytes_ != 0) out.print_lent({run_, run_bytes_});
    }
    // The text to `out`, copied.
    void copy_to(conv::OutputChannel& out) const {
        if (!block_.text().empty()) out.print(block_.text());
        if (run_bytes_ != 0) out.print({run_, run_bytes_});
    }

    void clear() {
        block_.clear();
        run_bytes_ = 0;
        run_lines_ = 0;
    }

private:
    LineBlock block_;
    const char* run_ = nullptr;  // the lines in the buffer: [run_, run_ + run_bytes_)
    std::size_t run_bytes_ = 0;
    std::size_t run_lines_ = 0;
};

}  // namespace siftweed
