// The run context: every value of a siftweed run, shared by the stages, in
// two parts: what lasts for the whole run, and the state of the group being
// filtered (GroupState), which each group starts afresh. Nothing of a run
// lives anywhere else.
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

class RunActor;
class SafetyNet;

// Budget for the line text the message buffer may hold before it spills.
inline constexpr std::size_t message_memory_budget = std::size_t(256) << 20;

// The group being filtered: its kill list.
struct GroupState {
    KillList kills;
    bool kills_present = false;
};

struct RunContext {
    // `net` and `act` outlive the context. With the state directory off the
    // net keeps nothing, but it is there all the same.
    RunContext(dos::Runtime& runtime, SafetyNet& safety_net, RunActor& actor)
        : rt(runtime), screen(runtime.console), files(runtime.channels), traps(runtime.traps), net(safety_net),
          act(actor) {}

    dos::Runtime& rt;
    dos::Console& screen;  // the status screen: a console that draws nothing in a recording
    dos::Channels& files;
    dos::Traps& traps;
    // The run log and the killed store; they outlive a clearing of the state.
    SafetyNet& net;
    // What the run does to the files (run_actor.h).
    RunActor& act;

    RunOptions options;
    std::string work_dir;  // "" or a path ending in "\"

    std::vector<std::string> groups;  // the group list
    KillList global_kills;
    GlobalMatchers global_matchers;  // of global_kills, kept from group to group

    GroupState group;

    // Today's date text, taken from the system date when asked for.
    Today today;

    // The work directory's lock, held from start-up to the end of the run
    // (also across the clearing of the state); another run waits for it.
    std::optional<dos::host::Lock> work_dir_lock;

    // The stage the run enters, told to the net and the actor.
    void step(std::string what);
    // The default error trap of this run (error_policy.h), told to the net
    // and the actor.
    void arm_default_trap();
    // A history as this run would find it: what it saved there earlier when
    // the file's bytes do not show it (the actor's answer).
    SavedHistory saved_history() const;

    // Every file closed, every value 0 or "", no list, no trap in force.
    void clear_state();
};

}  // namespace siftweed
