#include "conventions/control.h"

#include <csignal>

namespace conv {

namespace {
// The one value a signal handler may touch.
volatile std::sig_atomic_t break_pending = 0;
extern "C" void on_keyboard_break(int) { break_pending = 1; }
}  // namespace

void install_break_handler() {
    struct sigaction sa {};
    sa.sa_handler = on_keyboard_break;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a waiting read returns so the break is seen
    sigaction(SIGINT, &sa, nullptr);
}

void forget_break() { break_pending = 0; }

bool break_requested() { return break_pending != 0; }

void check_break() {
    if (break_pending) throw KeyboardBreak{};
}

}  // namespace conv
