// What the kept runs of the killed store (state/killed_store.h) say each
// kill text took: the killed records of every group's index in every run
// kept for the same work directory, read only. A store that is missing, not
// the user's own, or one that others may write, holds no kills for the
// report (and is left as it is).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace swreport {

struct KeptKills {
    // (lower-cased list file, kill text) -> the units recorded as taken.
    std::map<std::pair<std::string, std::string>, std::uint64_t> by_text;
    // (lower-cased list file, kill text) -> the host paths of the group files
    // it took units from.
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> groups;

    std::uint64_t count(const std::string& list_file, const std::string& text) const;
    const std::vector<std::string>* groups_of(const std::string& list_file, const std::string& text) const;
};

// The kills of the runs kept for the work directory of host path `work_host`.
KeptKills read_kept_kills(const std::string& work_host);

}  // namespace swreport
