// Unwanted-group deletion: every file named by a line of "kill-.grp"
// (relative to the work directory, wildcards allowed) is deleted before
// anything is listed or filtered.
#pragma once

namespace siftweed {
struct RunContext;
void delete_unwanted_groups(RunContext& run);
}  // namespace siftweed
