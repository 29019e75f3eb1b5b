// swundo restore: a kept run's deleted files put back under their names
// (never over an existing file) and its killed messages and lines appended
// to their group files by the filter's own safe replacement.
//
// A restore can be interrupted at any point and done again: before each
// file it puts in place, it writes (and flushes) a record of what it is
// about to do to "restoring" in the run's directory, with the identity
// (device and inode) the file will have in the work directory. The next
// restore first finishes a recorded one whose file stands there under that
// identity, so that nothing is appended twice; one whose file does not
// stand there is done again from the start.
#pragma once
#include <string>
#include <vector>

#include "undo/kept_run.h"

namespace swundo {

// Exit status: 0 when done, 1 when something could not be done.
int restore_run(const KeptRun& run, const std::vector<std::string>& names, bool dry_run);

}  // namespace swundo
