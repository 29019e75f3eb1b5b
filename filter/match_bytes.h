// The byte work of the kill matcher: loading words from a line, folding a..z
// eight bytes at a time, the keys windows are filed and looked up under, the
// table position of a key, and comparing a pattern at a place of a line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace siftweed::matching {

// The table position of a window key: the top bits of a multiplicative hash,
// in 32 bits for keys of four bytes (shift = 32 - bits), else in 64 bits
// (shift = 64 - bits).
inline std::uint32_t position_of(std::uint32_t key, unsigned shift) { return (key * 0x9E3779B1u) >> shift; }
inline std::uint32_t position_of(std::uint64_t key, unsigned shift) {
    return static_cast<std::uint32_t>((key * 0x9E3779B97F4A7C15ull) >> shift);
}

inline std::uint32_t load32(const char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline std::uint16_t load16(const char* p) {
    std::uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline char fold_char(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }

// a..z turned into A..Z in every byte of a word: for the bytes below 128
// whose low seven bits lie in 0x61..0x7A, bit 5 is cleared. The additions
// work on seven bits per byte, so no carry crosses into the next byte.
template <class Word>
inline Word fold_word(Word x) {
    constexpr Word ones = static_cast<Word>(0x0101010101010101ull);
    const Word low7 = x & (ones * 0x7F);
    const Word from_a = low7 + ones * (0x80 - 'a');        // bit 7: at least 'a'
    const Word past_z = low7 + ones * (0x80 - ('z' + 1));  // bit 7: beyond 'z'
    const Word lower = from_a & ~past_z & ~x & (ones * 0x80);
    return x - (lower >> 2);
}

// The key under which a window is filed and looked up. In the folding mode
// bit 5 is cleared in every byte: that turns a..z into A..Z and merges a few
// other pairs of bytes as well ("@" and "`", "[" and "{", a blank and byte 0,
// ...), which only lets a few more windows through to the verification, and
// costs one operation where folding costs eight.
template <bool fold, class Word>
inline Word loose(Word x) {
    if constexpr (fold) return static_cast<Word>(x & static_cast<Word>(0xDFDFDFDFDFDFDFDFull));
    return x;
}

inline std::uint64_t load64(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The mask that keeps the first `width` bytes of a loaded word.
constexpr std::uint64_t first_bytes(std::size_t width) {
    return width >= 8 ? ~std::uint64_t(0) : (std::uint64_t(1) << (8 * width)) - 1;
}

// The n bytes at `line`, folded when `fold`, equal the n bytes at `text`.
template <bool fold>
inline bool equal_at(const char* line, const char* text, std::size_t n) {
    if constexpr (!fold) {
        return std::memcmp(line, text, n) == 0;
    } else {
        std::size_t k = 0;
        for (; k + 8 <= n; k += 8)
            if (fold_word(load64(line + k)) != load64(text + k)) return false;
        if (k + 4 <= n) {
            if (fold_word(load32(line + k)) != load32(text + k)) return false;
            k += 4;
        }
        for (; k < n; ++k)
            if (fold_char(line[k]) != text[k]) return false;
        return true;
    }
}

// Set bits of a word. std::popcount becomes a library call where the
// instruction is not part of the target; this stays inline.
inline std::uint32_t bit_count(std::uint64_t x) {
#if defined(__POPCNT__)
    return static_cast<std::uint32_t>(__builtin_popcountll(x));
#else
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<std::uint32_t>((x * 0x0101010101010101ull) >> 56);
#endif
}

// Whether the bit at a position of a bit array is set.
inline bool bit_set(const std::uint64_t* words, std::uint32_t pos) { return (words[pos >> 6] >> (pos & 63)) & 1; }

}  // namespace siftweed::matching
