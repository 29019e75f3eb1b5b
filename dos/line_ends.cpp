#include "dos/line_ends.h"

#include <bit>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace dos {

namespace {

bool is_unusual(char c) { return c == 0 || c == ctrl_z_byte; }

// The line feeds of a block not after a carriage return, from the block's
// masks; `carry` holds whether the byte before the block is a carriage
// return, and is left saying so for the next block.
std::size_t lone_in_block(std::uint64_t carriage_returns, std::uint64_t line_feeds, std::uint64_t& carry) {
    const std::uint64_t after_carriage_return = carriage_returns << 1 | carry;
    carry = carriage_returns >> 63;
    return static_cast<std::size_t>(std::popcount(line_feeds & ~after_carriage_return));
}

BlocksMarked mark_byte_by_byte(const char* text, std::size_t blocks, std::uint64_t* map, bool carriage_return_before) {
    BlocksMarked marked;
    std::uint64_t carry = carriage_return_before;
    for (std::size_t k = 0; k < blocks; ++k, text += 64) {
        std::uint64_t bits = 0, line_feeds = 0;
        for (int i = 0; i < 64; ++i) {
            bits |= std::uint64_t{text[i] == '\r'} << i;
            line_feeds |= std::uint64_t{text[i] == '\n'} << i;
            marked.unusual |= is_unusual(text[i]);
        }
        map[k] = bits;
        marked.lone_line_feeds += lone_in_block(bits, line_feeds, carry);
    }
    return marked;
}

#if defined(__x86_64__)
BlocksMarked mark_sse2(const char* text, std::size_t blocks, std::uint64_t* map, bool carriage_return_before) {
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    std::uint64_t carry = carriage_return_before;
    std::size_t lone = 0;
    const __m128i zero = _mm_setzero_si128();
    const __m128i ctrl_z = _mm_set1_epi8(ctrl_z_byte);
    __m128i unusual = zero;
    for (std::size_t k = 0; k < blocks; ++k, text += 64) {
        std::uint64_t bits = 0, line_feeds = 0;
        for (int i = 0; i < 4; ++i) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16 * i));
            bits |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)))}
                    << (16 * i);
            line_feeds |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)))}
                          << (16 * i);
            unusual = _mm_or_si128(unusual, _mm_or_si128(_mm_cmpeq_epi8(bytes, zero), _mm_cmpeq_epi8(bytes, ctrl_z)));
        }
        map[k] = bits;
        lone += lone_in_block(bits, line_feeds, carry);
    }
    return {_mm_movemask_epi8(unusual) != 0, lone};
}

__attribute__((target("avx2"))) BlocksMarked mark_avx2(const char* text, std::size_t blocks, std::uint64_t* map,
                                                       bool carriage_return_before) {
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i lf = _mm256_set1_epi8('\n');
    std::uint64_t carry = carriage_return_before;
    std::size_t lone = 0;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ctrl_z = _mm256_set1_epi8(ctrl_z_byte);
    __m256i unusual = zero;
    for (std::size_t k = 0; k < blocks; ++k, text += 64) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + 32));
        const auto low_bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, cr)));
        const auto high_bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, cr)));
        map[k] = std::uint64_t{high_bits} << 32 | low_bits;
        const auto low_feeds = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, lf)));
        const auto high_feeds = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, lf)));
        lone += lone_in_block(map[k], std::uint64_t{high_feeds} << 32 | low_feeds, carry);
        const __m256i both = _mm256_min_epu8(low, high);  // a 0 byte in either stays 0
        unusual = _mm256_or_si256(unusual, _mm256_or_si256(_mm256_cmpeq_epi8(both, zero),
                                                           _mm256_or_si256(_mm256_cmpeq_epi8(low, ctrl_z),
                                                                           _mm256_cmpeq_epi8(high, ctrl_z))));
    }
    return {_mm256_movemask_epi8(unusual) != 0, lone};
}
#endif

}  // namespace

std::vector<CarriageReturnMarking> carriage_return_markings() {
    std::vector<CarriageReturnMarking> out{mark_byte_by_byte};
#if defined(__x86_64__)
    out.push_back(mark_sse2);
    if (__builtin_cpu_supports("avx2")) out.push_back(mark_avx2);
#endif
    return out;
}

CarriageReturnMarking best_carriage_return_marking() {
#if defined(__x86_64__)
    return __builtin_cpu_supports("avx2") ? mark_avx2 : mark_sse2;
#else
    return mark_byte_by_byte;
#endif
}

}  // namespace dos
