/*
 * Finds the starts in a line where a masked byte, or the one after it, is among a few wanted
 * values, testing 16 or 32 starts per step. The scanner list runs from narrow to wide, and the
 * best scanner is its last entry. Off x86 the list is empty and the best scanner's scan is null,
 * so callers must test it before calling.
 */
#include "filter/anchor_scan.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SIFTWEED_X86 1
#endif

namespace siftweed {

#ifdef SIFTWEED_X86
namespace {

// `out` needs room for to - from entries, since every start may hit. The second load of the last
// block ends at line[to], so that byte must be readable.
std::size_t anchor_starts_sse2(const char* line, std::size_t from, std::size_t to, const Anchors& a,
                               std::uint32_t* out) {
    std::size_t count = 0;
    const __m128i mask = _mm_set1_epi8(static_cast<char>(a.mask));
    for (std::size_t i = from; i < to; i += 16) {
        const __m128i v0 = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i)), mask);
        const __m128i v1 = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i + 1)), mask);
        __m128i hit = _mm_setzero_si128();
        // The wanted bytes are compared as stored, so they must already be masked: under mask 0xDF
        // a stored 'a' (0x61) could never match, as the line's 'a' becomes 0x41.
        for (std::size_t k = 0; k < a.n0; ++k)
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v0, _mm_set1_epi8(static_cast<char>(a.at0[k]))));
        for (std::size_t k = 0; k < a.n1; ++k)
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v1, _mm_set1_epi8(static_cast<char>(a.at1[k]))));
        // Each turn takes the lowest set bit and clears it, which keeps the starts ascending. With
        // i = 32 and bits 0x12 it writes 33 and 36.
        for (auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(hit)); bits != 0; bits &= bits - 1)
            out[count++] = static_cast<std::uint32_t>(i + static_cast<std::size_t>(__builtin_ctz(bits)));
    }
    return count;
}

// The target attribute allows AVX2 instructions in this function alone, so it may be called only
// where the processor has them.
__attribute__((target("avx2"))) std::size_t anchor_starts_avx2(const char* line, std::size_t from, std::size_t to,
                                                               const Anchors& a, std::uint32_t* out) {
    std::size_t count = 0;
    const __m256i mask = _mm256_set1_epi8(static_cast<char>(a.mask));
    for (std::size_t i = from; i < to; i += 32) {
        const __m256i v0 = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + i)), mask);
        const __m256i v1 = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + i + 1)), mask);
        __m256i hit = _mm256_setzero_si256();
        for (std::size_t k = 0; k < a.n0; ++k)
            hit = _mm256_or_si256(hit, _mm256_cmpeq_epi8(v0, _mm256_set1_epi8(static_cast<char>(a.at0[k]))));
        for (std::size_t k = 0; k < a.n1; ++k)
            hit = _mm256_or_si256(hit, _mm256_cmpeq_epi8(v1, _mm256_set1_epi8(static_cast<char>(a.at1[k]))));
        // A hit in the last of the 32 bytes sets the sign bit of the mask, hence the unsigned type
        // before bits - 1.
        for (auto bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(hit)); bits != 0; bits &= bits - 1)
            out[count++] = static_cast<std::uint32_t>(i + static_cast<std::size_t>(__builtin_ctz(bits)));
    }
    return count;
}

}  // namespace

std::vector<AnchorScanner> anchor_scanners() {
    std::vector<AnchorScanner> out{{anchor_starts_sse2, 16}};
    if (__builtin_cpu_supports("avx2")) out.push_back({anchor_starts_avx2, 32});
    return out;
}
#else
std::vector<AnchorScanner> anchor_scanners() { return {}; }
#endif

AnchorScanner best_anchor_scanner() {
    const std::vector<AnchorScanner> all = anchor_scanners();
    return all.empty() ? AnchorScanner{} : all.back();
}

}  // namespace siftweed
