/*
 * Checks a bare name, lowered first, against a table of whole names and then a table of endings.
 * The wildcard test runs before that search, so a plain entry is not looked up at all.
 */
#include "filter/own_files.h"

#include "dos/text.h"

namespace siftweed {

namespace {

// Both tables must stay in lower case, since they are compared with a lowered name.
constexpr std::string_view own_names[] = {
    "siftweed.grp", "kill-.grp", "siftweed.dat", "siftweed.khf", "siftweed.rbo",
    "kill.chn",     "lw.chn",    "killwork.zzz", "siftweed.tmp", "lwsplit.out",
};
constexpr std::string_view own_extensions[] = {".swl", ".khf"};

}  // namespace

bool is_wildcard_entry(std::string_view entry) { return entry.find_first_of("*?") != std::string_view::npos; }

bool is_own_file(std::string_view name) {
    const std::string lowered = dos::lower(name);
    const std::string_view n = lowered;
    for (const std::string_view own : own_names)
        if (n == own) return true;
    for (const std::string_view extension : own_extensions)
        if (n.ends_with(extension)) return true;
    return false;
}

bool spared_from_wildcard(std::string_view entry, std::string_view name) {
    return is_wildcard_entry(entry) && is_own_file(name);
}

}  // namespace siftweed
