/*
 * Adds per-text figures to a kill list's table and marks the texts that do little or nothing
 * alone. The rows must already hold their index, text and current hits, since add_figures compares
 * against hits_now and each function finds its data by row.index. GroupSpread gathers hits file by
 * file, so mark_one_group gives its answer only after the last add.
 */
#include "report/text_insight.h"

#include <algorithm>
#include <set>

#include "dos/text.h"
#include "filter/group_list.h"

namespace swreport {

void add_figures(KillTextTable& table, const ListFigures& figures, const KeptKills& kept) {
    std::set<std::string_view> seen;  // texts given their kept kills: a later equal one took none
    for (KillTextRow& row : table.rows) {
        const auto i = static_cast<std::size_t>(row.index);
        TextFigures& f = row.figures;
        // The other figure vectors are indexed without a check of their own, so they must be as
        // long as unique. A row past the end keeps its figures at 0.
        if (i < figures.unique.size()) {
            f.unique_kills = figures.unique[i];
            std::copy(figures.places[i].begin(), figures.places[i].end(), f.places);
            f.quoted_only = figures.quoted_only[i];
            f.case_misses = figures.case_misses[i];
        }
        if (seen.insert(row.text).second) f.kept_runs_kills = kept.count(table.file, std::string(row.text));
        if (row.hits_now > 0 && f.unique_kills == 0) row.markers.push_back({MarkerKind::all_shared});
        // Doubling avoids a division: 3 quoted-only of 5 hits gives 6 > 5 and is marked, 2 of 4
        // gives 4 > 4 and is not. A text without hits gives 0 > 0, so it gets no marker.
        if (f.quoted_only * 2 > row.hits_now) row.markers.push_back({MarkerKind::mostly_quoted});
    }
}

namespace {

// The first text of the list that `matcher` finds inside `text` and that is
// shorter: one the same as it under the list's case rule is told as a
// duplicate or a case twin already.
int first_inside(siftweed::KillMatcher& matcher, const siftweed::KillList& list, std::string_view text) {
    for (const int k : matcher.all_hits(text))
        if (list.entries[static_cast<std::size_t>(k)].text.size() < text.size()) return k;
    return -1;
}

}  // namespace

void mark_covered(KillTextTable& table, const siftweed::KillList& list, siftweed::KillMatcher& matcher,
                  siftweed::KillMatcher* global) {
    for (KillTextRow& row : table.rows) {
        if (row.text.size() < 2) continue;  // it never hits at all
        const std::string& text = list.entries[static_cast<std::size_t>(row.index)].text;
        if (global) {
            if (const auto& inside = global->all_hits(text); !inside.empty()) {
                row.markers.push_back({MarkerKind::covered, inside.front(), false, true});
                // One covered marker is enough, and a global text takes precedence over one of the
                // group's own list. No length test applies here, so an equal global text covers a
                // group text too.
                continue;
            }
        }
        if (const int k = first_inside(matcher, list, text); k >= 0)
            row.markers.push_back({MarkerKind::covered, k});
    }
}

void GroupSpread::add(const std::string& host, const std::string& name, const std::vector<std::uint64_t>& hits) {
    // A host path added twice keeps the name it was first given.
    names.try_emplace(host, name);
    if (hit_in.size() < hits.size()) hit_in.resize(hits.size());
    for (std::size_t i = 0; i < hits.size(); ++i) {
        std::vector<std::string>& in = hit_in[i];
        // Each host path is entered once per text, so the length of the list is the number of
        // distinct files hit.
        if (hits[i] > 0 && std::find(in.begin(), in.end(), host) == in.end()) in.push_back(host);
    }
}

void mark_one_group(KillTextTable& table, const GroupSpread& spread, const KeptKills& kept, std::size_t listed) {
    if (listed < 2) return;
    for (KillTextRow& row : table.rows) {
        const auto i = static_cast<std::size_t>(row.index);
        // A copy, so that the kept runs' files can be merged in without changing the spread.
        std::vector<std::string> in = i < spread.hit_in.size() ? spread.hit_in[i] : std::vector<std::string>{};
        if (const auto* kept_in = kept.groups_of(table.file, std::string(row.text)))
            for (const std::string& host : *kept_in)
                if (std::find(in.begin(), in.end(), host) == in.end()) in.push_back(host);
        // Hits now in one file and kept hits in another give two entries and no marker; the same
        // file in both gives one.
        if (in.size() != 1) continue;
        const auto named = spread.names.find(in.front());
        // A file known from the kept runs alone has no listed name, so the last part of its path
        // stands in; without a slash, npos + 1 is 0 and the whole path is taken.
        const std::string name =
            named != spread.names.end() ? named->second : in.front().substr(in.front().find_last_of('/') + 1);
        Marker m{MarkerKind::one_group};
        m.group = name;
        m.group_list = siftweed::split_group_name(dos::lower(name)).base + ".swl";
        row.markers.push_back(std::move(m));
    }
}

}  // namespace swreport
