// Run control: start-up from the command tail and the run sequence of the
// stages.
#pragma once

namespace dos {
struct Runtime;
}

namespace siftweed {

// The whole program: help text, or start-up and the run sequence.
void run_siftweed(dos::Runtime& rt);

}  // namespace siftweed
