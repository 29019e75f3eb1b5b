/*
 * Finds the places in a line where a wanted byte or byte pair may start, using SSE2, SSSE3 or AVX2
 * compares. Each scan supplies a function that turns one block into a word with a bit per start;
 * starts_of_blocks walks the range with it and append_starts writes the set bits out as positions.
 * The scanner lists are filled by what the processor reports at run time, and the best_ functions
 * take the last entry. Off x86 the lists are empty.
 */
#include "filter/pair_scan.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SIFTWEED_X86 1
#endif

namespace siftweed {

#ifdef SIFTWEED_X86
namespace {

// The starts at + k for each bit k set in `bits`, written from out[count] on;
// returns the new count.
inline std::size_t append_starts(std::uint32_t bits, std::size_t at, std::uint32_t* out, std::size_t count) {
    // The lowest set bit is taken and then cleared, which gives ascending order: bits 0b10100 at
    // 32 write 34 and 36. `out` needs room for up to to - from starts.
    for (; bits != 0; bits &= bits - 1) out[count++] = static_cast<std::uint32_t>(at + static_cast<std::size_t>(__builtin_ctz(bits)));
    return count;
}

// The wanted starts of [from, to), a block of `block` bytes at a time
// (`wanted(i)` gives a bit for each start of the block at i); when the
// length is no multiple of a block, the last block is the one that ends at
// `to`, without the starts the block before it gave.
template <std::size_t block, class Wanted>
[[gnu::always_inline]] inline std::size_t starts_of_blocks(std::size_t from, std::size_t to, std::uint32_t* out, Wanted&& wanted) {
    std::size_t count = 0;
    std::size_t i = from;
    for (; i + block <= to; i += block) count = append_starts(wanted(i), i, out, count);
    if (i == to) return count;
    // Here `to` must be at least `block`, or the subtraction wraps. The shift drops starts already
    // given or lying before `from`: with block 16, from 0 and to 40, the loop ends at i = 32, the
    // last block begins at 24, and clearing its low 8 bits leaves 32 to 39.
    const std::size_t at = to - block;
    return append_starts(wanted(at) & (~std::uint32_t(0) << (i - at)), at, out, count);
}

std::size_t anchor_starts_sse2(const char* line, std::size_t from, std::size_t to, const Anchors& a,
                               std::uint32_t* out) {
    const __m128i mask = _mm_set1_epi8(static_cast<char>(a.mask));
    auto wanted = [&](std::size_t i) {
        const __m128i v0 = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i)), mask);
        // Loaded one byte further on, so that lane k holds the byte after start i + k and both
        // compares share one bit numbering.
        const __m128i v1 = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i + 1)), mask);
        __m128i hit = _mm_setzero_si128();
        // Only the line bytes are masked, so the anchors must be stored masked already: under 0xDF
        // an anchor 0x61 could not match, while 0x41 matches both cases.
        for (std::size_t k = 0; k < a.n0; ++k)
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v0, _mm_set1_epi8(static_cast<char>(a.at0[k]))));
        for (std::size_t k = 0; k < a.n1; ++k)
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v1, _mm_set1_epi8(static_cast<char>(a.at1[k]))));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(hit));
    };
    return starts_of_blocks<16>(from, to, out, wanted);
}

__attribute__((target("avx2"))) std::size_t anchor_starts_avx2(const char* line, std::size_t from, std::size_t to,
                                                               const Anchors& a, std::uint32_t* out) {
    const __m256i mask = _mm256_set1_epi8(static_cast<char>(a.mask));
    // A lambda's body is a function of its own, so it needs the target attribute again for the
    // AVX2 intrinsics to be accepted.
    auto wanted = [&](std::size_t i) __attribute__((target("avx2"))) {
        const __m256i v0 = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + i)), mask);
        const __m256i v1 = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + i + 1)), mask);
        __m256i hit = _mm256_setzero_si256();
        for (std::size_t k = 0; k < a.n0; ++k)
            hit = _mm256_or_si256(hit, _mm256_cmpeq_epi8(v0, _mm256_set1_epi8(static_cast<char>(a.at0[k]))));
        for (std::size_t k = 0; k < a.n1; ++k)
            hit = _mm256_or_si256(hit, _mm256_cmpeq_epi8(v1, _mm256_set1_epi8(static_cast<char>(a.at1[k]))));
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(hit));
    };
    return starts_of_blocks<32>(from, to, out, wanted);
}

__attribute__((target("ssse3"))) std::size_t pair_starts_ssse3(const char* line, std::size_t from, std::size_t to,
                                                               const PairMasks& m, std::uint32_t* out) {
    const __m128i mask = _mm_set1_epi8(static_cast<char>(m.mask));
    const __m128i nibble = _mm_set1_epi8(0x0F);
    // Aligned loads: they rely on the alignas(16) of the PairMasks tables.
    const __m128i lo0 = _mm_load_si128(reinterpret_cast<const __m128i*>(m.lo0));
    const __m128i hi0 = _mm_load_si128(reinterpret_cast<const __m128i*>(m.hi0));
    const __m128i lo1 = _mm_load_si128(reinterpret_cast<const __m128i*>(m.lo1));
    const __m128i hi1 = _mm_load_si128(reinterpret_cast<const __m128i*>(m.hi1));
    const __m128i zero = _mm_setzero_si128();
    auto wanted = [&](std::size_t i) __attribute__((target("ssse3"))) {
        const __m128i v0 = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i)), mask);
        const __m128i v1 = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i + 1)), mask);
        // Byte 0x41 looks up lo0[1] and hi0[4]. There is no shift by bytes, so the 16-bit shift
        // pulls in bits of the neighbouring byte, which the nibble mask removes again.
        const __m128i a = _mm_and_si128(_mm_shuffle_epi8(lo0, _mm_and_si128(v0, nibble)),
                                        _mm_shuffle_epi8(hi0, _mm_and_si128(_mm_srli_epi16(v0, 4), nibble)));
        const __m128i b = _mm_and_si128(_mm_shuffle_epi8(lo1, _mm_and_si128(v1, nibble)),
                                        _mm_shuffle_epi8(hi1, _mm_and_si128(_mm_srli_epi16(v1, 4), nibble)));
        // A start counts only if one group survives all four lookups: a = 0b01 and b = 0b10 leave
        // zero, as the two bytes belong to different groups.
        const auto none = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(a, b), zero)));
        // The inversion also sets the upper 16 bits, which stand for no lane and would come out as
        // false starts.
        return ~none & 0xFFFFu;
    };
    return starts_of_blocks<16>(from, to, out, wanted);
}

__attribute__((target("avx2"))) std::size_t pair_starts_avx2(const char* line, std::size_t from, std::size_t to,
                                                             const PairMasks& m, std::uint32_t* out) {
    const __m256i mask = _mm256_set1_epi8(static_cast<char>(m.mask));
    const __m256i nibble = _mm256_set1_epi8(0x0F);
#define SIFTWEED_TABLE(t) _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t)))
    // The 256-bit shuffle looks up within each 128-bit half separately, so both halves need a copy
    // of the table.
    const __m256i lo0 = SIFTWEED_TABLE(m.lo0), hi0 = SIFTWEED_TABLE(m.hi0);
    const __m256i lo1 = SIFTWEED_TABLE(m.lo1), hi1 = SIFTWEED_TABLE(m.hi1);
#undef SIFTWEED_TABLE
    const __m256i zero = _mm256_setzero_si256();
    auto wanted = [&](std::size_t i) __attribute__((target("avx2"))) {
        const __m256i v0 = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + i)), mask);
        const __m256i v1 = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + i + 1)), mask);
        const __m256i a = _mm256_and_si256(_mm256_shuffle_epi8(lo0, _mm256_and_si256(v0, nibble)),
                                           _mm256_shuffle_epi8(hi0, _mm256_and_si256(_mm256_srli_epi16(v0, 4), nibble)));
        const __m256i b = _mm256_and_si256(_mm256_shuffle_epi8(lo1, _mm256_and_si256(v1, nibble)),
                                           _mm256_shuffle_epi8(hi1, _mm256_and_si256(_mm256_srli_epi16(v1, 4), nibble)));
        const auto none = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(a, b), zero)));
        return ~none;
    };
    return starts_of_blocks<32>(from, to, out, wanted);
}

}  // namespace

std::vector<PairScanner> pair_scanners() {
    std::vector<PairScanner> out;
    // The number beside a scan must equal the block size it passes to starts_of_blocks, since
    // callers size `to` by it.
    if (__builtin_cpu_supports("ssse3")) out.push_back({pair_starts_ssse3, 16});
    if (__builtin_cpu_supports("avx2")) out.push_back({pair_starts_avx2, 32});
    return out;
}

std::vector<AnchorScanner> anchor_scanners() {
    std::vector<AnchorScanner> out{{anchor_starts_sse2, 16}};
    if (__builtin_cpu_supports("avx2")) out.push_back({anchor_starts_avx2, 32});
    return out;
}
#else
std::vector<AnchorScanner> anchor_scanners() { return {}; }
std::vector<PairScanner> pair_scanners() { return {}; }
#endif

AnchorScanner best_anchor_scanner() {
    const std::vector<AnchorScanner> all = anchor_scanners();
    // Relies on the widest scan being added last.
    return all.empty() ? AnchorScanner{} : all.back();
}

PairScanner best_pair_scanner() {
    const std::vector<PairScanner> all = pair_scanners();
    return all.empty() ? PairScanner{} : all.back();
}

}  // namespace siftweed
