/*
 * One test decides which error numbers reach the screen; the armed trap draws through it first,
 * then reports the number to the witness, drawn or not.
 */
#include "filter/error_policy.h"

#include <cstdint>

#include "console/console.h"
#include "errors/error.h"
#include "dos/traps.h"
#include "filter/status_screen.h"

namespace siftweed {

bool shown_by_default(int number) {
    return number != dos::err::bad_file_name_or_number && number != dos::err::file_not_found;
}

void show_error(dos::Console& screen, int number) {
    if (shown_by_default(number)) show(screen, field::error_number, static_cast<std::int64_t>(number));
}

void arm_default_trap(dos::Traps& traps, dos::Console& screen, std::function<void(int number)> witness) {
    // The screen is captured by reference, so it must outlive the armed trap.
    traps.arm([&screen, witness = std::move(witness)](int number) {
        show_error(screen, number);
        if (witness) witness(number);
    });
}

}  // namespace siftweed
