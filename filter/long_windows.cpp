/*
 * Builds the tables that LongWindows::scan reads. The constructor takes the chosen width and step,
 * files a run of windows for each long pattern, and sets their bits in a large table and in a
 * second one a quarter its size. Width and shifts must be set before any key is hashed.
 */
#include "filter/long_windows.h"

#include <algorithm>
#include <utility>

namespace siftweed::matching {

namespace {

constexpr unsigned max_bits = 24;  // the table has at most 2^24 bits (2 MiB)

}  // namespace

LongWindows::LongWindows(const PatternSet& set, std::size_t long_from) {
    std::size_t long_patterns = 0;
    for (const Pattern& p : set.patterns) long_patterns += p.length >= long_from;
    if (long_patterns == 0) return;
    present_ = true;
    const WindowChoice choice = choose_windows(set, long_from);
    width_ = choice.width;
    step_ = choice.step;
    key_mask_ = first_bytes(width_) & (set.fold ? loose<true>(~std::uint64_t(0)) : ~std::uint64_t(0));
    std::vector<Filed> filed;
    filed.reserve(long_patterns * step_);
    for (std::uint32_t id = 0; id < set.patterns.size(); ++id) {
        if (set.patterns[id].length < long_from) continue;
        // The scan looks only at multiples of the step, so step_ neighbouring windows are filed
        // and exactly one falls on a multiple. With step 3 and windows 1 to 3, a pattern at place
        // 7 has them at 8, 9 and 10, and 9 is looked up.
        for (std::uint32_t j = choice.from[id]; j < choice.from[id] + step_; ++j) filed.push_back(window_at(set, id, j));
    }
    unsigned bits = 9;
    while ((std::size_t(1) << bits) < filed.size() * 64 && bits < max_bits) ++bits;
    shift_ = (width_ == 4 ? 32 : 64) - bits;
    second_shift_ = shift_ + 2;
    second_.assign(std::max<std::size_t>(1, (std::size_t(1) << (bits - 2)) / 64), 0);
    // Must come before build(), which takes filed over.
    for (const Filed& f : filed) {
        const std::uint32_t pos = second_hash(f.key());
        second_[pos >> 6] |= std::uint64_t(1) << (pos & 63);
    }
    table_.build(bits, std::move(filed), [this](std::uint64_t key) { return hash(key); });
}

// Window j of a long pattern, with the four bytes after it as the check when
// the pattern has them, else the four before, else its last four.
Filed LongWindows::window_at(const PatternSet& set, std::uint32_t id, std::uint32_t j) const {
    const Pattern& p = set.patterns[id];
    // Width 4, length 6, window 1: neither side has four free bytes, so the check is bytes 2 to 5,
    // overlapping the window.
    std::uint32_t c = p.length - check_bytes;
    if (j + width_ + check_bytes <= p.length)
        c = static_cast<std::uint32_t>(j + width_);
    else if (j >= check_bytes)
        c = j - check_bytes;
    const std::uint64_t key = window_key(set, p, j, width_);
    const std::uint32_t check = load32(set.text_of(p) + c);
    return {static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(key >> 32),
            set.fold ? loose<true>(check) : check, id, static_cast<std::uint16_t>(j),
            static_cast<std::int16_t>(static_cast<int>(c) - static_cast<int>(j))};
}

}  // namespace siftweed::matching
