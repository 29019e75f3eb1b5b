// The finish stage: the run's state is cleared; under -LW the program ends;
// otherwise the finish banner waits for a key, the two lines of "kill.chn"
// are handed to the reader in its "lw.chn", the current directory becomes the
// reader's, and the reader program is started in place of siftweed.
#pragma once

namespace siftweed {
struct RunContext;
void finish_stage(RunContext& run);
}  // namespace siftweed
