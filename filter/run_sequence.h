// The run sequence: start-up from the command tail, then the stages
// (unwanted-group deletion, group list, kill lists and histories, each group,
// history saves, finish), once for both worlds: what they do to the files
// goes through the run context's actor (run_actor.h).
#pragma once

namespace dos {
struct Runtime;
}

namespace siftweed {

struct RunContext;
class RunActor;

// The whole program: help text, or start-up and the run sequence on the
// files themselves.
void run_siftweed(dos::Runtime& rt);

// Start-up from rt.tail and the stages, in `run`'s world. A malformed "DIR["
// or a work directory another run holds ends it before its first stage
// (dos::EarlyEnd, status 1).
void run_sequence(RunContext& run);

// The same in the world `act` plays, with a safety net that keeps nothing
// (no state directory): for a run that records what it would do.
void run_recorded(dos::Runtime& rt, RunActor& act);

}  // namespace siftweed
