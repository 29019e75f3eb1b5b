// Unwanted-group deletion: every file named by a line of "kill-.grp"
// (relative to the work directory, wildcards allowed) is deleted before
// anything is listed or filtered.
#pragma once
#include <string>

namespace dos {
struct Runtime;
class DeletionWatch;
}

namespace siftweed {
class RunActor;
// The deletions go through `act`; `watch`, when given, is told of each.
void delete_unwanted_groups(dos::Runtime& rt, RunActor& act, const std::string& work_dir,
                            dos::DeletionWatch* watch = nullptr);
}  // namespace siftweed
