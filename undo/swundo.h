// swundo: the kept runs of siftweed (killed/<run id>/ in its state
// directory) listed, shown, and put back: deleted files under their names
// (never over an existing file), killed messages and lines appended to their
// group files by the filter's own safe replacement.
#pragma once

namespace swundo {

// Exit status: 0 done, 1 something could not be done, 2 usage.
int run(int argc, const char* const* argv);

}  // namespace swundo
