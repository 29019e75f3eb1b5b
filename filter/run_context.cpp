/*
 * Passes stage names and error numbers on to both the safety net and the actor, and resets the
 * state that a run builds up.
 */
#include "filter/run_context.h"

#include "errors/error.h"
#include "filter/error_policy.h"
#include "filter/run_actor.h"
#include "filter/safety_net.h"

namespace siftweed {

void RunContext::step(std::string what) {
    act.stage(what);
    net.step(std::move(what));
}

void RunContext::arm_default_trap() {
    siftweed::arm_default_trap(traps, screen, [this](int n) {
        net.error(n);
        act.error(n);
    });
}

SavedHistory RunContext::saved_history() const {
    // The returned function holds `this`, so it must not be called once the context is gone.
    return [this](const std::string& name) { return act.history_saved(name); };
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
    group = {};
    traps.disarm();
}

}  // namespace siftweed
