#include "program/worker.h"

#include <pthread.h>
#include <sched.h>

#include <csignal>

namespace dos {

namespace {

// Every signal blocked on the calling thread while it lives; the thread's
// earlier mask back when it goes. A thread started meanwhile keeps the
// blocked mask for good.
class AllSignalsBlocked {
public:
    AllSignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &before_);
    }
    ~AllSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    AllSignalsBlocked(const AllSignalsBlocked&) = delete;
    AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

private:
    sigset_t before_;
};

std::thread started_without_signals(std::function<void()> work) {
    const AllSignalsBlocked blocked;
    return std::thread(std::move(work));
}

}  // namespace

Worker::Worker(std::function<void()> work) : thread_(started_without_signals(std::move(work))) {}

Worker::~Worker() { thread_.join(); }

int processors_available() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int n = CPU_COUNT(&set);
    return n > 0 ? n : 1;
}

}  // namespace dos
