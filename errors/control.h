// Ways a program run ends other than by returning: these travel as exceptions
// to the process entry (process.h), which ends the program accordingly.
#pragma once
#include <csignal>

namespace dos {

// The keyboard break (Ctrl+C), or a request from outside to end (SIGTERM,
// SIGHUP, SIGQUIT), which ends the program the same way: before its next
// step. `signal` is the signal that asked for it.
struct KeyboardBreak {
    int signal;
};

// Redirected keyboard input is exhausted: the program ends as at its normal end.
struct NormalEnd {};

// The program ends here, before any of its work, with what the screen shows
// and this exit status (a start that cannot go on, for instance).
struct EarlyEnd {
    int status;
};

// The signal that asked for the break, 0 while none is pending: set by the
// signal handler only (install_break_handler).
extern volatile std::sig_atomic_t break_signal;

// Throws KeyboardBreak when the signal handler has seen a break; checked
// before every step and inside waits (and after every line a filter reads,
// hence here).
inline void check_break() {
    if (break_signal) throw KeyboardBreak{break_signal};
}

}  // namespace dos

namespace dos {
// Makes Ctrl+C (SIGINT), SIGTERM, SIGHUP and SIGQUIT the keyboard break.
void install_break_handler();
// Forgets a pending break (for a test that has seen one end its program).
void forget_break();
}  // namespace dos
