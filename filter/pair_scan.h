// The search of a line for a few bytes or byte pairs at once, many bytes per
// step: where the kill matcher looks for its kill texts of two to five bytes.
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
// returns how many. `to` is at least the scan's block; line[to] is read too,
// and, when `to - from` is no multiple of the block, the whole block that
// ends at `to`.
using AnchorScan = std::size_t (*)(const char* line, std::size_t from, std::size_t to, const Anchors& anchors,
                                   std::uint32_t* out);

struct AnchorScanner {
    AnchorScan scan = nullptr;
    std::size_t block = 0;  // bytes per step
};

// Byte pairs searched for through their nibbles, in up to eight groups: a
// start i is wanted when some group's bit is set in all four of lo0[b0 & 15],
// hi0[b0 >> 4], lo1[b1 & 15] and hi1[b1 >> 4], with b0 line byte i and b1
// line byte i + 1, both after `mask` is applied. A group that holds several
// pairs lets the crossings of their nibbles through as well.
struct PairMasks {
    unsigned char mask = 0xFF;
    alignas(16) unsigned char lo0[16] = {};
    alignas(16) unsigned char hi0[16] = {};
    alignas(16) unsigned char lo1[16] = {};
    alignas(16) unsigned char hi1[16] = {};
};

// As AnchorScan, for pairs.
using PairScan = std::size_t (*)(const char* line, std::size_t from, std::size_t to, const PairMasks& pairs,
                                 std::uint32_t* out);

struct PairScanner {
    PairScan scan = nullptr;
    std::size_t block = 0;  // bytes per step
};

// Every scan this processor can run, narrowest first; empty off x86.
std::vector<AnchorScanner> anchor_scanners();
// Every pair scan this processor can run (SSSE3, AVX2), narrowest first.
std::vector<PairScanner> pair_scanners();
// The widest of them, or one whose scan is null.
PairScanner best_pair_scanner();
// The widest of them (AVX2 where the processor has it, else SSE2), or one
// whose scan is null.
AnchorScanner best_anchor_scanner();

}  // namespace siftweed
