// A replay of edited kill lists: siftweed's run sequence played once more
// in a recording actor, with "siftweed.dat" and each `<base>.swl` read from
// another directory where it stands there (the current one's otherwise),
// and its killed units set against those of the run with the current lists.
// Nothing is written.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "report/report_model.h"

namespace dos {
struct Runtime;
}

namespace swreport {

// The units a run kills, by group entry and number.
struct RunKills {
    std::map<std::size_t, std::map<std::uint64_t, ReplayItem>> by_entry;

    void add(std::size_t entry, ReplayItem item);
};

// The units killed by a run in `rt` whose kill lists are read from the DOS
// directory `lists_dir` (a path ending in a backslash) where they stand there.
// A list there that cannot be read raises ReportFailure (report_builder.h).
RunKills replay_kills(dos::Runtime& rt, const std::string& lists_dir);

// What changes from `now` to `replayed`, in group and number order.
Replay compare_runs(const RunKills& now, const RunKills& replayed, std::string lists_from);

}  // namespace swreport
