// DOS file names on a POSIX host. A DOS name is first canonicalised as a pure
// value (drive, separators, ".", ".."), then resolved onto the host through
// the drive table, fixing letter case component by component.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace dos {

struct DosName {
    // 'A'..'Z' when the name goes through the drive table (a drive letter or a
    // leading separator, which means the current drive); 0 for a relative name
    // without drive letter, which is resolved against the process's working
    // directory.
    char drive = 0;
    // True when the components start at the drive's root ("C:\X", "\X");
    // false for "C:X" (relative to the drive's current directory) and for
    // names without a drive.
    bool from_root = false;
    // Components in order; "." dropped, ".." kept (applied during resolution,
    // where it never climbs above a drive's root).
    std::vector<std::string> components;

    // Blanks at both ends are removed; "\" and "/" both separate; separators in
    // a row count as one. `current_drive` is used for a leading separator.
    static DosName parse(std::string_view text, char current_drive = 'C');
};

// True when the text holds "*" or "?".
bool has_wildcard(std::string_view text);

// Wildcard matching without regard to the case of a..z: "*" any run (dots
// included), "?" exactly one character; a pattern ending in ".*" also matches
// names without a dot. Names that begin with "." never match.
bool wildcard_match(std::string_view pattern, std::string_view name);

// Case-insensitive equality of a..z/A..Z.
bool equal_ignoring_case(std::string_view a, std::string_view b);

}  // namespace dos
