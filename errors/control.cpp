#include "errors/control.h"

#include <csignal>
#include <initializer_list>

namespace dos {

// The one value a signal handler may touch. The first signal is kept.
volatile std::sig_atomic_t break_signal = 0;

namespace {
extern "C" void on_break_signal(int number) {
    if (break_signal == 0) break_signal = number;
}
}  // namespace

void install_break_handler() {
    struct sigaction sa {};
    sa.sa_handler = on_break_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a waiting read returns so the break is seen
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(number, &sa, nullptr);
}

void forget_break() { break_signal = 0; }

}  // namespace dos
