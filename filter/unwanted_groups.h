// Unwanted-group deletion: every file named by a line of "kill-.grp"
// (relative to the work directory, wildcards allowed) is deleted before
// anything is listed or filtered.
#pragma once
#include <string>

namespace conv {
struct Runtime;
}

namespace siftweed {
void delete_unwanted_groups(conv::Runtime& rt, const std::string& work_dir);
}  // namespace siftweed
