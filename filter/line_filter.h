// The line-mode filter for "udr" files: every line is a record of its own.
// Letters a..z are always folded. A line is discarded when the first global
// kill text that hits it or any group kill text hits it; each kill text that
// hits gains one hit per line. Retained lines are written alone.
#pragma once

namespace siftweed {
struct RunContext;
// Filters the group file on channel 1 into the work file on channel 3.
void filter_lines(RunContext& run);
}  // namespace siftweed
