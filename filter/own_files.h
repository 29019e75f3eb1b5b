// The program's own files: its lists, histories, chain and return files, and
// the files it makes for itself while it runs. A wildcard entry of the group
// list or of the unwanted-group list never stands for one of them, so that a
// stray "*" cannot filter or delete them; a plain entry that names one is
// used as written.
#pragma once
#include <string_view>

namespace siftweed {

// True for an entry of a list that holds "*" or "?": it stands for the names
// it matches.
bool is_wildcard_entry(std::string_view entry);

// True for a bare file name (no directory) of one of the program's own
// files, in any letter case.
bool is_own_file(std::string_view name);

// True when `entry` is a wildcard entry and `name`, one of the names it
// matches, is one of the program's own files.
bool spared_from_wildcard(std::string_view entry, std::string_view name);

}  // namespace siftweed
