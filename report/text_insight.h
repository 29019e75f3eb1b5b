// The figures and markers of a kill list's table that tell what each text
// alone does (kill_figures.h), what the kept runs say it took
// (kept_kills.h), and which texts can never kill alone:
//
//   covered     another text of a list that applies to the same groups
//               occurs inside it, as the list's case rule compares: every
//               line it hits that one hits too. A text of the same list the
//               same as it under that rule is told as a duplicate or a case
//               twin instead. A text of a group kill list may be covered by
//               a global text; a global text only by another global text;
//   all shared  it kills now, but in every unit it kills another text
//               occurs as well;
//   mostly quoted  more than half of the units it kills hold it only in
//               quoted lines;
//   one group   a global text whose hits, now and in the kept runs, all fall
//               in one group file, when the group list names two or more.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "report/kept_kills.h"
#include "report/kill_figures.h"
#include "report/report_model.h"

namespace swreport {

// The figures of one list's table, added to its rows.
void add_figures(KillTextTable& table, const ListFigures& figures, const KeptKills& kept);

// Marks the covered texts of a list compared under `mode`. `global` is the
// global kill list's matcher for a group kill list, null for the global list.
void mark_covered(KillTextTable& table, const siftweed::KillList& list, siftweed::KillMatcher& matcher,
                  siftweed::KillMatcher* global);

// Where a global text hit: group file host path -> its name in the group list.
struct GroupSpread {
    std::map<std::string, std::string> names;  // host path -> group name
    // By global entry: the host paths of the group files it hits now in.
    std::vector<std::vector<std::string>> hit_in;

    void add(const std::string& host, const std::string& name, const std::vector<std::uint64_t>& hits);
};

// Marks the global texts that hit in one group file only; `listed`: the group
// files the group list names.
void mark_one_group(KillTextTable& table, const GroupSpread& spread, const KeptKills& kept, std::size_t listed);

}  // namespace swreport
