/*
 * Handles lines that cannot extend the current run, keeping the held text in order.
 */
#include "filter/held_message.h"

namespace siftweed {

void HeldMessage::add_other(std::string_view line, std::string_view in_place) {
    // Flushed first, so earlier lines precede this one.
    keep_copy();
    if (!in_place.empty()) {
        run_begin_ = in_place.data();  // a new run
        run_end_ = run_begin_ + in_place.size();
    } else {
        block_.append(line).append("\r\n", 2);
    }
}

void HeldMessage::keep_copy() {
    if (run_end_ != run_begin_) block_.append(run());
    // Null matches no line's address, so the next line takes add_other.
    run_begin_ = run_end_ = nullptr;
}

}  // namespace siftweed
