// The table of one kill list: every kill text with the hits it would get
// now, its stored hit count and last-hit date, the days since that date, and
// its markers:
//
//   never hits  fewer than two characters;
//   duplicate   the same text stands earlier in the list (the later one
//               never gains a hit where only the first hit counts);
//   case twin   another text of the list differs from it only in the case
//               of a..z; where case is folded (line mode, -CASE) the two are
//               the same kill text;
//   tab twin    another text differs from it only by trailing tabs (trailing
//               blanks are removed when a list is read, tabs are not);
//   stale       no hit now, and the last hit lies more than the stale days
//               back (only with history).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filter/kill_lists.h"
#include "report/report_model.h"

namespace swreport {

// Days since a fixed day of a "MM-DD-YYYY" date text, or nullopt for a text
// that is no such date.
std::optional<long> day_number(std::string_view date_text);

struct TableSettings {
    bool history_shown = true;
    bool folds_case = false;      // the list is matched with a..z folded
    int stale_days = 180;
    std::optional<long> today;    // day_number of today
};

// The rows refer to the list's texts and dates, which must outlive them.
KillTextTable build_table(std::string file, std::string history_file, const siftweed::KillList& list,
                          const std::vector<std::uint64_t>& hits_now, const TableSettings& settings);

}  // namespace swreport
