// How common the bytes of mail and news text are, roughly: what the kill
// matcher's choices among windows and anchors go by.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace siftweed::matching {

// How common a byte is in mail and news text, roughly, as a power of two:
// blanks and the frequent letters high, digits and punctuation lower, control
// bytes and bytes above 127 lowest. Only used to choose among windows.
constexpr std::uint8_t commonness(unsigned char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - ('a' - 'A'));
    switch (c) {
        case ' ': return 12;
        case 'E': return 11;
        case 'T': case 'A': case 'O': case 'I': case 'N': return 10;
        case 'S': case 'H': case 'R': return 9;
        case 'D': case 'L': case 'C': case 'U': return 8;
        case 'M': case 'W': case 'F': case 'G': case 'Y': case 'P': case 'B': case ',': case '.': return 7;
        case 'V': case 'K': case '-': case '\'': return 6;
        default: break;
    }
    if (c >= '0' && c <= '9') return 5;
    if (c >= 'A' && c <= 'Z') return 4;  // J, X, Q, Z
    if (c > ' ' && c < 127) return 3;
    return 1;
}

// The chance that a line byte has a given key byte: commonness made into
// shares of one, the bytes that share a key (in the folding mode, the two
// that differ in bit 5 only) added up. A window's chance is that of its
// bytes, except that a letter following two letters counts one half: the
// bytes inside a word follow from its first few, so a window inside a word
// is about as common as the word.
struct ByteOdds {
    double of[256];
    explicit ByteOdds(bool fold) {
        double total = 0;
        for (int b = 0; b < 256; ++b) total += std::ldexp(1.0, commonness(static_cast<unsigned char>(b)));
        for (double& o : of) o = 0;
        for (int b = 0; b < 256; ++b) {
            const int key = fold ? (b & 0xDF) : b;
            of[key] += std::ldexp(1.0, commonness(static_cast<unsigned char>(b))) / total;
        }
    }
    // The factor of each byte of a pattern (its keyed bytes, `n` of them)
    // in the odds of a window holding it: `first` where it is one of the
    // window's first two bytes, `later` where it is further in. A window's
    // odds are the product of its factors, taken from its first byte on.
    void factors(const unsigned char* keyed, std::size_t n, double* first, double* later) const {
        std::size_t letters = 0;  // in a row, up to this byte
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned upper = keyed[i] & 0xDF;
            letters = upper >= 'A' && upper <= 'Z' ? letters + 1 : 0;
            first[i] = of[keyed[i]];
            later[i] = letters >= 3 ? 0.5 : of[keyed[i]];
        }
    }
};

}  // namespace siftweed::matching
