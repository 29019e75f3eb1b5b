#include "filter/run_context.h"

#include "dos/error.h"
#include "filter/error_policy.h"
#include "filter/safety_net.h"

namespace siftweed {

void RunContext::arm_default_trap() {
    SafetyNet* witness = net;
    siftweed::arm_default_trap(traps, screen, witness ? std::function<void(int)>([witness](int n) { witness->error(n); })
                                                      : nullptr);
}

void RunContext::clear_state() {
    try {
        files.close_all();
    } catch (const dos::BasicError&) {
        // Clearing the state gives no report.
    }
    options = {};
    work_dir.clear();
    groups.clear();
    global_kills = {};
    global_matchers.forget();
    group_kills = {};
    group_kills_present = false;
    traps.disarm();
}

}  // namespace siftweed
