// The markings of carriage returns against a byte-by-byte look, for every
// width this processor runs: random text with few and many carriage
// returns and line feeds, bytes of every value beside them, any number of
// blocks; whether the text holds a 0 byte or a Ctrl-Z, in any place or
// none; and how many of its line feeds follow no carriage return.
#include "dos/line_ends.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(CarriageReturnMarking, EveryWidthMarksWhatEachByteSays) {
    const std::vector<dos::CarriageReturnMarking> markings = dos::carriage_return_markings();
#if defined(__x86_64__)
    ASSERT_GE(markings.size(), 2u);
#endif
    EXPECT_EQ(markings.back(), dos::best_carriage_return_marking());
    std::mt19937 r(23);
    for (int run = 0; run < 200; ++run) {
        const std::size_t blocks = r() % 9;
        const unsigned one_in = 1 + r() % 64;  // how often a byte is a carriage return
        std::string text(64 * blocks, '\0');
        for (char& c : text) c = static_cast<char>(r() % one_in == 0 ? (r() % 2 ? '\r' : '\n') : r() % 256);
        if (run % 2 == 0) {  // none of the unusual bytes, or one of them in one place
            for (char& c : text)
                if (c == 0 || c == '\x1A') c = 'a';
            if (!text.empty() && run % 4 == 0) text[r() % text.size()] = run % 8 == 0 ? '\0' : '\x1A';
        }
        bool unusual = false;
        for (const char c : text) unusual |= c == 0 || c == '\x1A';
        const bool carriage_return_before = run % 3 == 0;
        std::size_t lone = 0;
        for (std::size_t i = 0; i < text.size(); ++i)
            lone += text[i] == '\n' && (i == 0 ? !carriage_return_before : text[i - 1] != '\r');
        std::vector<std::uint64_t> expected(blocks);
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\r') expected[i / 64] |= std::uint64_t{1} << (i % 64);
        for (std::size_t m = 0; m < markings.size(); ++m) {
            std::vector<std::uint64_t> map(blocks + 1, 0x5A5A5A5A5A5A5A5Aull);
            const dos::BlocksMarked marked = markings[m](text.data(), blocks, map.data(), carriage_return_before);
            EXPECT_EQ(marked.unusual, unusual) << "marking " << m << ", run " << run;
            EXPECT_EQ(marked.lone_line_feeds, lone) << "marking " << m << ", run " << run;
            EXPECT_EQ(std::vector<std::uint64_t>(map.begin(), map.begin() + static_cast<std::ptrdiff_t>(blocks)),
                      expected)
                << "marking " << m << ", run " << run;
            EXPECT_EQ(map[blocks], 0x5A5A5A5A5A5A5A5Aull) << "marking " << m << " wrote past its blocks";
        }
    }
}

}  // namespace
