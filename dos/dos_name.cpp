// DOS names as pure values: splitting a name into drive, root flag and
// components, and the wildcard rules of directory searches. Nothing here
// touches the host file system.
#include "dos/dos_name.h"

#include "dos/text.h"

namespace dos {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool same_letter(char a, char b) { return lower_char(a) == lower_char(b); }

// Plain glob matching of the whole name: "*" any run, "?" one character.
// Backtracks only to the last "*", which is enough for these two wildcards.
bool glob_match(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0;
    std::size_t star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || same_letter(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

DosName DosName::parse(std::string_view text, char current_drive) {
    DosName name;
    std::string_view rest = trim(text);
    if (rest.size() >= 2 && rest[1] == ':' && is_letter(rest[0])) {
        name.drive = upper_char(rest[0]);
        rest.remove_prefix(2);
        name.from_root = !rest.empty() && is_separator(rest[0]);
    } else if (!rest.empty() && is_separator(rest[0])) {
        name.drive = upper_char(current_drive);
        name.from_root = true;
    }
    std::size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && is_separator(rest[i])) ++i;
        std::size_t start = i;
        while (i < rest.size() && !is_separator(rest[i])) ++i;
        std::string_view part = rest.substr(start, i - start);
        if (!part.empty() && part != ".") name.components.emplace_back(part);
    }
    return name;
}

bool has_wildcard(std::string_view text) {
    return text.find_first_of("*?") != std::string_view::npos;
}

bool wildcard_match(std::string_view pattern, std::string_view name) {
    if (name.empty() || name[0] == '.') return false;
    if (glob_match(pattern, name)) return true;
    // "NAME.*" stands for the name with any extension, none included.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos)
        return glob_match(pattern.substr(0, pattern.size() - 2), name);
    return false;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!same_letter(a[i], b[i])) return false;
    return true;
}

}  // namespace dos
