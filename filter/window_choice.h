// Which windows of its long patterns the kill matcher files: their width,
// the step between the line positions looked at, and where in each pattern
// its run of windows starts.
//
// With windows of w bytes and s a step no larger than m - w + 1 (m the
// length of the shortest long pattern), every occurrence of a pattern covers
// a window of the line that starts at a multiple of s, so only every s-th
// position of a line is looked at; each pattern files s consecutive windows
// of its own.
//
// A window costs, per line position, the chance that the line holds it
// times the number of windows filed under the same key. The chance is
// guessed from how common its bytes are in text (the letters inside a word
// counting little, since a word follows from its first few letters), and
// from how many windows of the other kill texts have the same key: kill
// texts are pieces of the lines they are meant for, so a window they share
// ("Re: ", "tem/" of a common opening, a common word) is that common in
// lines as well. So each pattern takes the run of windows whose keys are
// least likely and least shared so far, which spreads the patterns over the
// keys; and the width and step are those, of every width and the steps
// s_max, s_max / 2, ... 1, for which lookups plus expected verifications per
// byte come out least. Phrases get wide windows across the junction of two
// words; a list whose texts differ only in a few bytes at the end gets a
// small step; one of varied texts the largest. For large lists the width and
// step are chosen on a sample of the patterns.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "filter/match_patterns.h"

namespace siftweed::matching {

constexpr std::size_t min_window = 4;  // bytes of a window: from this many ...
constexpr std::size_t max_window = 8;  // ... up to this many
constexpr std::size_t max_step = 8;    // at most this many windows filed per pattern
// Offsets of windows within a pattern are kept below this.
constexpr std::size_t max_window_offset = 0x7FFF;

struct WindowChoice {
    std::size_t width = min_window;
    std::size_t step = 1;
    std::vector<std::uint32_t> from;  // per pattern id: where its run of windows starts
};

// The windows of the patterns of `set` that are at least `long_from` bytes
// long (there must be one).
WindowChoice choose_windows(const PatternSet& set, std::size_t long_from);

// The key of the window of `w` bytes at `at` in a pattern.
std::uint64_t window_key(const PatternSet& set, const Pattern& p, std::size_t at, std::size_t w);

}  // namespace siftweed::matching
