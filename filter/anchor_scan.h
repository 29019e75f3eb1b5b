// The search of a line for a few bytes at once, many bytes per step: where
// the kill matcher looks for its two- and three-byte kill texts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace siftweed {

// The bytes searched for: a start i is wanted when line byte i is one of
// `at0` or line byte i + 1 is one of `at1`, both after `mask` is applied.
struct Anchors {
    static constexpr std::size_t most = 12;  // in both sets together
    unsigned char mask = 0xFF;
    unsigned char at0[most] = {};
    unsigned char at1[most] = {};
    std::size_t n0 = 0;
    std::size_t n1 = 0;
};

// Writes the wanted starts of line[from, to) to `out` in ascending order and
// returns how many. `to - from` is a multiple of the scan's block, and
// line[to] is read too.
using AnchorScan = std::size_t (*)(const char* line, std::size_t from, std::size_t to, const Anchors& anchors,
                                   std::uint32_t* out);

struct AnchorScanner {
    AnchorScan scan = nullptr;
    std::size_t block = 0;  // bytes per step
};

// Every scan this processor can run, narrowest first; empty off x86.
std::vector<AnchorScanner> anchor_scanners();
// The widest of them (AVX2 where the processor has it, else SSE2), or one
// whose scan is null.
AnchorScanner best_anchor_scanner();

}  // namespace siftweed
