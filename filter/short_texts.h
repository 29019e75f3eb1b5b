// The short patterns of a kill matcher (too short for the windows of the
// long ones), each indexed by the pair of its bytes least likely in text
// (byte_odds.h), with where that pair stands in it. The line is searched for
// those byte pairs sixteen bytes at a time through tables of their nibbles
// in eight groups (SSSE3; thirty-two with AVX2 where the processor has it),
// and only where a pair may start is it looked up. Without SSSE3 each short
// pattern has an anchor, the rarer byte of its pair, and the line is
// searched for the anchors (SSE2); with more anchors than pay for a vector
// compare each, every byte pair is looked up.
//
// The sink is that of LongWindows (long_windows.h).
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "filter/bit_table.h"
#include "filter/kill_matching.h"
#include "filter/long_windows.h"
#include "filter/match_bytes.h"
#include "filter/match_patterns.h"
#include "filter/pair_scan.h"

namespace siftweed::matching {

class ShortTexts {
public:
    ShortTexts() = default;
    // The patterns of `set` shorter than `long_from`, searched for the way
    // `search` says (ShortSearch::fastest: the fastest this processor can
    // run); none there: empty().
    ShortTexts(const PatternSet& set, std::size_t long_from, ShortSearch search);

    bool empty() const { return !present_; }
    // How the line is searched: never ShortSearch::fastest.
    ShortSearch search() const { return search_; }

    // Finds the short patterns in a line. False when the sink wants no more.
    template <bool fold, class Sink>
    bool scan(const PatternSet& set, const char* line, std::size_t n, Sink& sink) const {
        if (n < 2) return true;
        switch (search_) {
            case ShortSearch::byte_pairs:
                return scan_blocks<fold>(set, line, n, pair_scanner_.scan, pair_scanner_.block, pairs_, sink);
            case ShortSearch::anchors:
                return scan_blocks<fold>(set, line, n, anchor_scanner_.scan, anchor_scanner_.block, anchors_, sink);
            default:
                for (std::size_t i = 0; i + 2 <= n; ++i)
                    if (!verify<fold>(set, line, n, i, sink)) return false;
                return true;
        }
    }

private:
    // The widest block scan, in bytes.
    static constexpr std::size_t max_block = 32;

    bool choose_pairs(const std::vector<Filed>& filed, bool fold);
    bool choose_anchors(const std::vector<Filed>& filed, bool fold);

    // The short patterns whose pair stands at line position i. False when
    // the sink wants no more.
    template <bool fold, class Sink>
    bool verify(const PatternSet& set, const char* line, std::size_t n, std::size_t i, Sink& sink) const {
        const std::uint16_t key = loose<fold>(load16(line + i));
        if (!bit_set(table_.words(), key)) return true;
        const BitTable::Range r = table_.filed_at(key);
        for (const Filed* f = r.begin; f != r.end; ++f) {
            if (f->offset > i || !sink.wants(f->pattern) ||
                !matches_at<fold>(set, line, n, i - f->offset, set.patterns[f->pattern]))
                continue;
            sink.take(f->pattern);
            if (sink.done()) return false;
        }
        return true;
    }

    // The starts that a block scan finds, verified: the line a chunk at a
    // time (or, for a line no longer than a block, a copy of it followed by
    // zeros). The scan reads the byte after each chunk. False when the sink
    // wants no more.
    template <bool fold, class Scan, class Masks, class Sink>
    bool scan_blocks(const PatternSet& set, const char* line, std::size_t n, Scan scan, std::size_t block,
                     const Masks& masks, Sink& sink) const {
        constexpr std::size_t chunk = 1024;
        std::uint32_t starts[chunk];
        if (n < block + 1) {
            char copy[2 * max_block] = {};
            std::memcpy(copy, line, n);
            const std::size_t count = scan(copy, 0, block, masks, starts);
            for (std::size_t k = 0; k < count && starts[k] + 1 < n; ++k)
                if (!verify<fold>(set, line, n, starts[k], sink)) return false;
            return true;
        }
        for (std::size_t i = 0; i + 1 < n;) {
            const std::size_t to = std::min(i + chunk, n - 1);
            const std::size_t count = scan(line, i, to, masks, starts);
            for (std::size_t k = 0; k < count; ++k)
                if (!verify<fold>(set, line, n, starts[k], sink)) return false;
            i = to;
        }
        return true;
    }

    bool present_ = false;
    ShortSearch search_ = ShortSearch::every_pair;
    BitTable table_;  // indexed by the pairs
    PairMasks pairs_;
    PairScanner pair_scanner_{};
    Anchors anchors_;
    AnchorScanner anchor_scanner_{};
};

}  // namespace siftweed::matching
