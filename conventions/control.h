// Ways a program run ends other than by returning: these travel as exceptions
// to the process entry (process.h), which ends the program accordingly.
#pragma once

namespace conv {

// The keyboard break (Ctrl+C): the program ends before its next step.
struct KeyboardBreak {};

// Redirected keyboard input is exhausted: the program ends as at its normal end.
struct NormalEnd {};

// Set by the SIGINT handler; checked before every step and inside waits.
bool break_requested();
// Throws KeyboardBreak when a break is pending.
void check_break();

}  // namespace conv

namespace conv {
// Makes Ctrl+C (SIGINT) the keyboard break.
void install_break_handler();
// Forgets a pending break (for a test that has seen one end its program).
void forget_break();
}  // namespace conv
