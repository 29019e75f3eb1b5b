// Starting another program in place of this one: execv, no shell and no
// search path, argv[0] the program's host path.
#pragma once
#include <string>
#include <vector>

namespace dos {

// Does not return on success. Raises 75 when the file may not be run
// (EACCES, ENOEXEC and the like), 67 for lack of descriptors, 53 when missing.
void exec_program(const std::string& host_path, const std::vector<std::string>& args);

}  // namespace dos
