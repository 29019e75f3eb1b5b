// A worker: a function run on a thread of its own, beside the program's one
// thread, for work that can go on while the program does something else. It
// receives no signal (every one is blocked on its thread), so a keyboard
// break and every other signal keep reaching the program's thread, as they
// do with no worker. It is waited for when it goes.
#pragma once
#include <functional>
#include <thread>

namespace dos {

class Worker {
public:
    // Starts `work` at once. `work` must not let an exception out.
    explicit Worker(std::function<void()> work);
    ~Worker();  // waits until `work` has returned
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

private:
    std::thread thread_;
};

// How many processors this program may run on (at least 1).
int processors_available();

}  // namespace dos
