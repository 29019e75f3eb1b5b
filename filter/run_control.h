// Run control: start-up from the command tail, the error policy every stage
// relies on, and the run sequence of the stages.
#pragma once
#include <string>
#include <string_view>

#include "conventions/traps.h"
#include "filter/run_context.h"

namespace siftweed {

// The whole program: help text, or start-up and the run sequence.
void run_siftweed(conv::Runtime& rt);

// The default error policy: the error number at row 22, column 1 (not for 52
// and 53); the run goes on with the next step.
void show_error(RunContext& run, int number);
// Arms the default error trap.
void arm_default_trap(RunContext& run);

// The options, each set when its text occurs anywhere in the tail.
RunOptions recognise_options(std::string_view tail);
// The work directory from "DIR[" up to the first "]", under the default trap.
std::string read_work_directory(RunContext& run, const std::string& tail);

}  // namespace siftweed
