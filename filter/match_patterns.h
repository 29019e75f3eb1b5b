// The patterns of a kill matcher: every distinct kill text of its lists
// (folded, in the folding mode), with the list entries that carry it, so
// that a text listed twice costs nothing while lines are searched.
#pragma once
#include <climits>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "filter/kill_lists.h"

namespace siftweed::matching {

struct Pattern {
    std::uint32_t text;     // offset in PatternSet::texts
    std::uint32_t length;
    int first;              // the smallest list index with this text
    std::uint32_t indexes;  // offset in PatternSet::indexes, ...
    std::uint32_t count;    // ... and how many list entries have this text
};

struct PatternSet {
    PatternSet() = default;
    // The lists one after the other, their entries numbered on from 0.
    // Empty and one-character kill texts never hit and give no pattern.
    PatternSet(std::initializer_list<const KillList*> lists, bool fold);
    // The patterns of `from` whose smallest list index is below `below`,
    // with their list indexes below it.
    PatternSet(const PatternSet& from, int below);

    bool fold = false;
    std::string texts;  // the patterns' bytes, then eight zero bytes
    std::vector<Pattern> patterns;
    std::vector<int> indexes;         // list indexes, grouped by pattern, ascending
    std::size_t shortest = SIZE_MAX;  // the length of the shortest pattern
    std::size_t longest = 0;          // ... and of the longest
    int lowest = INT_MAX;             // the smallest list index of any pattern

    const char* text_of(const Pattern& p) const { return texts.data() + p.text; }
};

}  // namespace siftweed::matching
