// The tables the kill matcher files its windows in: a bit per table position
// that says whether any window is filed there, and the windows filed under
// each set bit, found through the bit's rank.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "filter/match_bytes.h"

namespace siftweed::matching {

// A window filed in a bit table: its key, the pattern and where in the
// pattern the window starts; and four more bytes of the pattern (keyed the
// same way) and where they lie from the window, compared before the whole
// pattern is: a line often holds a window of a kill text, a word of it, in
// other company. The key is kept in two halves so that an entry takes 20
// bytes, not 24.
struct Filed {
    std::uint32_t key_low;
    std::uint32_t key_high;
    std::uint32_t check;
    std::uint32_t pattern;
    std::uint16_t offset;
    std::int16_t check_from;

    std::uint64_t key() const { return std::uint64_t(key_high) << 32 | key_low; }
};

// A bit table over 2^bits positions. A position's bit is set when some
// window is filed there; the windows filed under the n-th set bit are
// filed_[start_[n]] up to filed_[start_[n + 1]].
class BitTable {
public:
    struct Range {
        const Filed* begin;
        const Filed* end;
    };

    // `position(key)` must lie below 2^bits. The windows are placed in the
    // order of their positions by counting, not sorting: the set bits are
    // known first, and a position's rank among them is where its windows
    // go (in the order given).
    template <class Position>
    void build(unsigned bits, std::vector<Filed> filed, Position position) {
        const std::size_t words = std::max<std::size_t>(1, (std::size_t(1) << bits) / 64);
        words_.assign(words, 0);
        rank_.assign(words, 0);
        std::vector<std::uint32_t> at(filed.size());
        for (std::size_t k = 0; k < filed.size(); ++k) {
            at[k] = position(filed[k].key());
            words_[at[k] >> 6] |= std::uint64_t(1) << (at[k] & 63);
        }
        std::uint32_t before = 0;
        for (std::size_t w = 0; w < words; ++w) {
            rank_[w] = before;
            before += bit_count(words_[w]);
        }
        // start_[n + 1] counts the windows under the n-th set bit, then
        // becomes where those of the next bit begin.
        start_.assign(std::size_t(before) + 1, 0);
        for (std::size_t k = 0; k < filed.size(); ++k) at[k] = rank_of(at[k]), ++start_[at[k] + 1];
        for (std::size_t n = 1; n < start_.size(); ++n) start_[n] += start_[n - 1];
        // Where each window goes, and each put there in place.
        std::vector<std::uint32_t> next(start_.begin(), start_.end() - 1);
        for (std::uint32_t& to : at) to = next[to]++;
        next = {};
        for (std::size_t k = 0; k < filed.size(); ++k) {
            while (at[k] != k) {
                std::swap(filed[k], filed[at[k]]);
                std::swap(at[k], at[at[k]]);
            }
        }
        filed_ = std::move(filed);
    }

    const std::uint64_t* words() const { return words_.data(); }

    // The windows filed at a position whose bit is set.
    Range filed_at(std::uint32_t pos) const {
        const std::uint32_t n = rank_of(pos);
        return {filed_.data() + start_[n], filed_.data() + start_[n + 1]};
    }

private:
    // How many bits are set below a position.
    std::uint32_t rank_of(std::uint32_t pos) const {
        const std::uint64_t below = words_[pos >> 6] & ((std::uint64_t(1) << (pos & 63)) - 1);
        return rank_[pos >> 6] + bit_count(below);
    }

    std::vector<std::uint64_t> words_;
    std::vector<std::uint32_t> rank_;  // set bits in the words before
    std::vector<std::uint32_t> start_;
    std::vector<Filed> filed_;
};

}  // namespace siftweed::matching
