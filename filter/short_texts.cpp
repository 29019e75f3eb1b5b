#include "filter/short_texts.h"

#include <array>
#include <climits>
#include <utility>
#include <vector>

#include "filter/byte_odds.h"

namespace siftweed::matching {

namespace {

// Where in a short pattern its byte pair least likely in text starts (the
// first of equally likely ones): the pair it is filed under. In the folding
// mode the pair of a text such as "OT:" is "T:", not the "OT" of every "not".
std::uint16_t rarest_pair(const char* text, std::size_t length, bool fold, const ByteOdds& odds) {
    std::uint16_t best = 0;
    double least = 0;
    for (std::uint16_t j = 0; j + 2u <= length; ++j) {
        const auto b0 = static_cast<unsigned char>(text[j]), b1 = static_cast<unsigned char>(text[j + 1]);
        const double chance = fold ? odds.of[b0 & 0xDF] * odds.of[b1 & 0xDF] : odds.of[b0] * odds.of[b1];
        if (j == 0 || chance < least) least = chance, best = j;
    }
    return best;
}

}  // namespace

ShortTexts::ShortTexts(const PatternSet& set, std::size_t long_from, ShortSearch search) {
    std::vector<Filed> filed;
    const ByteOdds odds(set.fold);
    for (std::uint32_t id = 0; id < set.patterns.size(); ++id) {
        const Pattern& p = set.patterns[id];
        if (p.length >= long_from) continue;
        const std::uint16_t at = rarest_pair(set.text_of(p), p.length, set.fold, odds);
        const std::uint16_t pair = load16(set.text_of(p) + at);
        filed.push_back({set.fold ? loose<true>(pair) : pair, 0, 0, id, at, 0});
    }
    if (filed.empty()) return;
    present_ = true;
    const bool fastest = search == ShortSearch::fastest;
    if ((fastest || search == ShortSearch::byte_pairs) && choose_pairs(filed, set.fold))
        search_ = ShortSearch::byte_pairs;
    else if ((fastest || search == ShortSearch::anchors) && choose_anchors(filed, set.fold))
        search_ = ShortSearch::anchors;
    else
        search_ = ShortSearch::every_pair;
    table_.build(16, std::move(filed), [](std::uint64_t key) { return static_cast<std::uint32_t>(key); });
}

namespace {

// The chance that a line byte, keyed, passes a group's two nibble tables.
double passes(const unsigned char* lo, const unsigned char* hi, unsigned group, const ByteOdds& odds) {
    double p = 0;
    for (unsigned h = 0; h < 16; ++h) {
        if (!(hi[h] >> group & 1)) continue;
        for (unsigned l = 0; l < 16; ++l)
            if (lo[l] >> group & 1) p += odds.of[h << 4 | l];
    }
    return p;
}

}  // namespace

// The distinct pairs of the short patterns in eight groups of
// nibbles. A group lets a line place through when its first byte passes the
// group's first two tables and its second byte the other two, so the
// crossings of the pairs in a group pass too: each pair, the likeliest in
// text first, joins the group where the chance of a line place passing
// grows least. (Against the pairs taken in the order of their bytes, each
// joining the group whose tables grow by the fewest bits: news lines with a
// list of 2000 realistic texts, 43 of them short, 49.5 -> 38.5 ns a line,
// 100 000 texts 179 -> 140 ns, bench/engines.cpp on one CPU.) False where
// the processor has no pair scan.
bool ShortTexts::choose_pairs(const std::vector<Filed>& filed, bool fold) {
    pair_scanner_ = best_pair_scanner();
    if (pair_scanner_.scan == nullptr) return false;
    pairs_.mask = fold ? 0xDF : 0xFF;
    const ByteOdds odds(fold);
    std::vector<std::uint32_t> keys;
    for (const Filed& f : filed) keys.push_back(f.key_low);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    auto odds_of = [&](std::uint32_t key) { return odds.of[key & 0xFF] * odds.of[key >> 8]; };
    std::stable_sort(keys.begin(), keys.end(), [&](std::uint32_t a, std::uint32_t b) { return odds_of(a) > odds_of(b); });
    unsigned char* tables[4] = {pairs_.lo0, pairs_.hi0, pairs_.lo1, pairs_.hi1};
    auto chance = [&](unsigned g) {
        return passes(pairs_.lo0, pairs_.hi0, g, odds) * passes(pairs_.lo1, pairs_.hi1, g, odds);
    };
    for (const std::uint32_t key : keys) {
        const std::array<unsigned, 4> at{key & 15, (key >> 4) & 15, (key >> 8) & 15, (key >> 12) & 15};
        unsigned group = 0;
        double least = 0;
        for (unsigned g = 0; g < 8; ++g) {
            unsigned char kept[4];
            for (int t = 0; t < 4; ++t) kept[t] = tables[t][at[t]];
            const double before = chance(g);
            for (int t = 0; t < 4; ++t) tables[t][at[t]] |= static_cast<unsigned char>(1u << g);
            const double grows = chance(g) - before;
            for (int t = 0; t < 4; ++t) tables[t][at[t]] = kept[t];
            if (g == 0 || grows < least) least = grows, group = g;
        }
        for (int t = 0; t < 4; ++t) tables[t][at[t]] |= static_cast<unsigned char>(1u << group);
    }
    return true;
}

// The rarer byte of each short pattern's pair is its anchor. False when
// there are too many distinct ones for a vector compare each to pay, or the
// processor has no anchor scan.
bool ShortTexts::choose_anchors(const std::vector<Filed>& filed, bool fold) {
    anchor_scanner_ = best_anchor_scanner();
    if (anchor_scanner_.scan == nullptr) return false;
    const ByteOdds odds(fold);
    anchors_.mask = fold ? 0xDF : 0xFF;
    auto add = [](unsigned char* set, std::size_t& n, unsigned char b) {
        for (std::size_t k = 0; k < n; ++k)
            if (set[k] == b) return true;
        if (n == Anchors::most) return false;
        set[n++] = b;
        return true;
    };
    for (const Filed& f : filed) {
        const auto b0 = static_cast<unsigned char>(f.key_low & 0xFF);
        const auto b1 = static_cast<unsigned char>(f.key_low >> 8);
        const bool fits = odds.of[b1] < odds.of[b0] ? add(anchors_.at1, anchors_.n1, b1) : add(anchors_.at0, anchors_.n0, b0);
        if (!fits || anchors_.n0 + anchors_.n1 > Anchors::most) return false;
    }
    return true;
}

}  // namespace siftweed::matching
