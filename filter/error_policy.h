// The default error policy of a siftweed run: a failing step shows its error
// number at row 22, column 1 (except 52 "Bad file name or number" and 53
// "File not found", which stay silent) and the run goes on with the next step.
#pragma once
#include <functional>

namespace dos {
class Console;
class Traps;
}  // namespace dos

namespace siftweed {

// True for the error numbers the default policy shows.
bool shown_by_default(int number);

// The number at row 22, column 1, when the default policy shows it.
void show_error(dos::Console& screen, int number);

// Arms the default error trap: show_error, then `witness` (when given) hears
// of the failure, then the next step.
void arm_default_trap(dos::Traps& traps, dos::Console& screen, std::function<void(int number)> witness = nullptr);

}  // namespace siftweed
