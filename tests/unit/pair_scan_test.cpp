// The vector searches for anchor bytes and for byte pairs against a
// byte-by-byte search, for every width this processor runs, on random lines
// with few and many anchors or pairs, with and without the case mask.
#include "filter/pair_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using siftweed::Anchors;
using siftweed::AnchorScanner;
using siftweed::PairMasks;
using siftweed::PairScanner;
using namespace std::string_literals;

std::vector<std::uint32_t> starts_byte_by_byte(const std::string& line, std::size_t from, std::size_t to,
                                               const Anchors& a) {
    std::vector<std::uint32_t> out;
    auto in = [](const unsigned char* set, std::size_t n, unsigned char b) {
        for (std::size_t k = 0; k < n; ++k)
            if (set[k] == b) return true;
        return false;
    };
    for (std::size_t i = from; i < to; ++i) {
        const auto b0 = static_cast<unsigned char>(static_cast<unsigned char>(line[i]) & a.mask);
        const auto b1 = static_cast<unsigned char>(static_cast<unsigned char>(line[i + 1]) & a.mask);
        if (in(a.at0, a.n0, b0) || in(a.at1, a.n1, b1)) out.push_back(static_cast<std::uint32_t>(i));
    }
    return out;
}

// A scan of a random line of one to five blocks, from a random start, finds
// the starts that `byte_by_byte` finds; in every other round the scan's
// length is no multiple of a block, so that its last block ends where the
// one before it does not.
template <class Scanner, class Masks, class Reference>
void expect_byte_by_byte_starts(const Scanner& scanner, const Masks& masks, std::mt19937& r, const std::string& alphabet,
                                Reference byte_by_byte) {
    const std::size_t blocks = 1 + r() % 5;
    const std::size_t from = r() % 7;
    const std::size_t ragged = r() % 2 ? 1 + r() % (scanner.block - 1) : 0;  // bytes past the whole blocks
    std::string line(from + blocks * scanner.block + ragged + 1, ' ');
    for (char& c : line) c = alphabet[r() % alphabet.size()];
    const std::size_t to = from + blocks * scanner.block + ragged;
    std::vector<std::uint32_t> got(to - from);
    got.resize(scanner.scan(line.data(), from, to, masks, got.data()));
    ASSERT_EQ(got, byte_by_byte(line, from, to, masks))
        << "block " << scanner.block << ", from " << from << " to " << to << ", line \"" << line << "\"";
}

TEST(AnchorScan, EveryWidthFindsWhatAByteByByteSearchFinds) {
    const std::vector<AnchorScanner> scanners = siftweed::anchor_scanners();
#if defined(__x86_64__) || defined(__i386__)
    ASSERT_FALSE(scanners.empty());
#endif
    std::mt19937 r(17);
    const std::string alphabet = "abAB$\xe1\xc1 @`\x00\x80\xff"s;
    for (const AnchorScanner& scanner : scanners) {
        for (int round = 0; round < 300; ++round) {
            Anchors a;
            a.mask = (round % 2) ? 0xDF : 0xFF;
            a.n0 = r() % (Anchors::most + 1);
            a.n1 = r() % (Anchors::most + 1 - a.n0);
            for (std::size_t k = 0; k < a.n0; ++k) a.at0[k] = static_cast<unsigned char>(alphabet[r() % alphabet.size()] & a.mask);
            for (std::size_t k = 0; k < a.n1; ++k) a.at1[k] = static_cast<unsigned char>(alphabet[r() % alphabet.size()] & a.mask);
            expect_byte_by_byte_starts(scanner, a, r, alphabet, starts_byte_by_byte);
            if (testing::Test::HasFatalFailure()) return;
        }
    }
}

std::vector<std::uint32_t> pairs_byte_by_byte(const std::string& line, std::size_t from, std::size_t to,
                                               const PairMasks& m) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = from; i < to; ++i) {
        const unsigned b0 = static_cast<unsigned char>(line[i]) & m.mask;
        const unsigned b1 = static_cast<unsigned char>(line[i + 1]) & m.mask;
        if (m.lo0[b0 & 15] & m.hi0[b0 >> 4] & m.lo1[b1 & 15] & m.hi1[b1 >> 4]) out.push_back(static_cast<std::uint32_t>(i));
    }
    return out;
}

TEST(PairScan, EveryWidthFindsWhatAByteByByteSearchFinds) {
    const std::vector<PairScanner> scanners = siftweed::pair_scanners();
    std::mt19937 r(23);
    const std::string alphabet = "abAB$\xe1\xc1 @`\x00\x80\xff\x0f\xf0"s;
    for (const PairScanner& scanner : scanners) {
        for (int round = 0; round < 300; ++round) {
            PairMasks m;
            m.mask = (round % 2) ? 0xDF : 0xFF;
            // A few pairs of the alphabet, each in a group of its own or
            // sharing one, set into the nibble tables.
            const std::size_t n = 1 + r() % 12;
            for (std::size_t k = 0; k < n; ++k) {
                const unsigned b0 = static_cast<unsigned char>(alphabet[r() % alphabet.size()]) & m.mask;
                const unsigned b1 = static_cast<unsigned char>(alphabet[r() % alphabet.size()]) & m.mask;
                const auto group = static_cast<unsigned char>(1u << (r() % 8));
                m.lo0[b0 & 15] |= group;
                m.hi0[b0 >> 4] |= group;
                m.lo1[b1 & 15] |= group;
                m.hi1[b1 >> 4] |= group;
            }
            expect_byte_by_byte_starts(scanner, m, r, alphabet, pairs_byte_by_byte);
            if (testing::Test::HasFatalFailure()) return;
        }
    }
}

}  // namespace
