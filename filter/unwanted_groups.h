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
// `watch`, when given, is told of every file deleted.
void delete_unwanted_groups(dos::Runtime& rt, const std::string& work_dir, dos::DeletionWatch* watch = nullptr);
}  // namespace siftweed
