// The group list: the names of the group files to filter, from
// "siftweed.grp". Entries are trimmed and lower-cased; an entry holding "*" or
// "?" is replaced by the names the command interpreter lists for it in the
// work directory.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace dos {
struct Runtime;
}

namespace siftweed {

// How the names of a wildcard entry are listed: siftweed has the command
// interpreter write them into "siftweed.tmp", reads them back and deletes
// it; a run that must change nothing lists them in memory, with the same
// result, and takes "siftweed.tmp" for gone afterwards.
enum class WildcardListing { through_interpreter, in_memory };

// The group list of "siftweed.grp", wildcard entries listed in `work_dir`;
// read through the runtime's channels under the trap in force.
std::vector<std::string> load_group_list(dos::Runtime& rt, const std::string& work_dir,
                                         WildcardListing listing = WildcardListing::through_interpreter);

// The base name and extension of a group name: the name without its last
// four characters and its last three characters; a name of four characters
// or fewer is its own base name, and its extension is its last three.
struct GroupNameParts {
    std::string base;
    std::string extension;
};
GroupNameParts split_group_name(std::string_view name);
}  // namespace siftweed
