// The run context: every program-wide value of a siftweed run, shared by the
// stages. Nothing of a run lives anywhere else.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "host/host_files.h"
#include "dos/number_form.h"
#include "program/process.h"
#include "filter/hit_rules.h"
#include "filter/kill_lists.h"
#include "filter/run_options.h"
#include "filter/today.h"

namespace siftweed {

class SafetyNet;

struct RunContext {
    explicit RunContext(dos::Runtime& runtime)
        : rt(runtime), screen(runtime.console), files(runtime.channels), traps(runtime.traps) {}

    dos::Runtime& rt;
    dos::Console& screen;
    dos::Channels& files;
    dos::Traps& traps;

    RunOptions options;
    std::string work_dir;  // "" or a path ending in "\"

    std::vector<std::string> groups;  // the group list
    KillList global_kills;
    GlobalMatchers global_matchers;  // of global_kills, kept from group to group
    KillList group_kills;
    bool group_kills_present = false;

    // Budget for the line text the message buffer may hold before it spills.
    std::size_t message_memory_budget = std::size_t(256) << 20;

    // Today's date text, taken from the system date when asked for.
    Today today;

    // The run log and the killed store; they outlive a clearing of the state.
    SafetyNet* net = nullptr;
    // The default error trap of this run (error_policy.h), told to `net`.
    void arm_default_trap();

    // The work directory's lock, held from start-up to the end of the run
    // (also across the clearing of the state); another run waits for it.
    std::optional<dos::host::Lock> work_dir_lock;

    // Every file closed, every value 0 or "", no list, no trap in force.
    void clear_state();
};

}  // namespace siftweed
