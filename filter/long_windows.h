// The long patterns of a kill matcher: their chosen windows filed in a bit
// table indexed by a multiplicative hash of the window; a line window whose
// bit is clear costs a load, a multiply and a bit test. A set bit is looked
// up once more in a smaller bit table under another hash (most bits set by
// other windows stop there); then it leads, through the rank of the bit, to
// the windows filed under it, and each candidate is compared whole at its
// place in the line (four bytes beside the window first).
//
// A sink takes what the scan finds: `wants(pattern)` (whether a pattern is
// still of use), `take(pattern)`, `done()` (nothing more is of use).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "filter/bit_table.h"
#include "filter/match_bytes.h"
#include "filter/match_patterns.h"
#include "filter/window_choice.h"

namespace siftweed::matching {

// Whether pattern `p` of `set` stands at place `at` of the line of `n` bytes.
template <bool fold>
inline bool matches_at(const PatternSet& set, const char* line, std::size_t n, std::size_t at, const Pattern& p) {
    return at + p.length <= n && equal_at<fold>(line + at, set.text_of(p), p.length);
}

class LongWindows {
public:
    LongWindows() = default;
    // The windows of the patterns of `set` at least `long_from` bytes long;
    // none there: empty().
    LongWindows(const PatternSet& set, std::size_t long_from);

    bool empty() const { return !present_; }
    std::size_t width() const { return width_; }

    // Looks up every window of the line at a multiple of the step and
    // verifies the candidates. False when the sink wants no more.
    template <bool fold, class Sink>
    bool scan(const PatternSet& set, const char* line, std::size_t n, Sink& sink) const {
        if (n < width_) return true;
        return width_ == 4 ? scan_words<fold, std::uint32_t>(set, line, n, sink)
                           : scan_words<fold, std::uint64_t>(set, line, n, sink);
    }

private:
    static constexpr std::size_t check_bytes = 4;  // compared beside a window before the whole pattern

    std::uint32_t hash(std::uint64_t key) const {
        return width_ == 4 ? position_of(static_cast<std::uint32_t>(key), shift_) : position_of(key, shift_);
    }
    std::uint32_t second_hash(std::uint64_t key) const {
        return width_ == 4 ? (static_cast<std::uint32_t>(key) * 0x85EBCA6Bu) >> second_shift_
                           : static_cast<std::uint32_t>((key * 0xC2B2AE3D27D4EB4Full) >> second_shift_);
    }
    Filed window_at(const PatternSet& set, std::uint32_t id, std::uint32_t j) const;

    // Verifies the windows filed under the bit of line window `i`. False
    // when the sink wants no more.
    template <bool fold, class Sink>
    [[gnu::noinline]] bool verify(const PatternSet& set, const char* line, std::size_t n, std::size_t i,
                                  std::uint64_t key, Sink& sink) const {
        if (!bit_set(second_.data(), second_hash(key))) return true;
        const BitTable::Range r = table_.filed_at(hash(key));
        for (const Filed* f = r.begin; f != r.end; ++f) {
            if (f->key() != key || f->offset > i) continue;
            const std::size_t c = i + static_cast<std::size_t>(static_cast<std::ptrdiff_t>(f->check_from));
            if (c + check_bytes > n || loose<fold>(load32(line + c)) != f->check || !sink.wants(f->pattern)) continue;
            if (matches_at<fold>(set, line, n, i - f->offset, set.patterns[f->pattern])) {
                sink.take(f->pattern);
                if (sink.done()) return false;
            }
        }
        return true;
    }

    // Every window of the line at a multiple of the step, two at a time,
    // looked up, each key loaded as a Word (four bytes for windows of four,
    // else eight). False when the sink wants no more.
    template <bool fold, class Word, class Sink>
    bool scan_words(const PatternSet& set, const char* line, std::size_t n, Sink& sink) const {
        const std::uint64_t* bits = table_.words();
        const std::size_t s = step_;
        const unsigned sh = shift_;
        const Word mask = static_cast<Word>(key_mask_);
        auto key_at = [line, mask](std::size_t i) {
            Word w;
            std::memcpy(&w, line + i, sizeof w);
            return static_cast<Word>(w & mask);
        };
        auto set_at = [bits, sh](Word key) { return bit_set(bits, position_of(key, sh)); };
        const std::size_t last = n - width_;  // the last window's start
        std::size_t i = 0;
        const std::size_t pair = s + sizeof(Word);  // bytes read by a pair of lookups
        const std::size_t stop = n >= pair ? n - pair : 0;
        for (; n >= pair && i <= stop; i += 2 * s) {
            const Word k0 = key_at(i);
            const Word k1 = key_at(i + s);
            const bool b0 = set_at(k0);
            const bool b1 = set_at(k1);
            if (b0 | b1) [[unlikely]] {
                if (b0 && !verify<fold>(set, line, n, i, k0, sink)) return false;
                if (b1 && !verify<fold>(set, line, n, i + s, k1, sink)) return false;
            }
        }
        if constexpr (sizeof(Word) == 4) {
            // The window left over, if any; else the last one once more,
            // which costs less than the branch it saves.
            const std::size_t j = i < last ? i : last;
            const Word k = key_at(j);
            return !set_at(k) || verify<fold>(set, line, n, j, k, sink);
        } else {
            // The rest, up to the last window: a window that ends before
            // the line's last byte loaded where it stands, one that reaches
            // past it (only windows narrower than a Word do) taken from the
            // line's last eight bytes, shifted down, so that no byte after
            // the line is read. A line shorter than a Word is copied before
            // zeros first.
            if (i > last) return true;
            if (n < sizeof(Word)) [[unlikely]]
                return scan_short_line<fold>(set, line, n, i, sink);
            const Word end = load64(line + n - sizeof(Word));
            for (; i <= last; i += s) {
                const Word k = i + sizeof(Word) <= n ? key_at(i)
                                                     : static_cast<Word>((end >> (8 * (i + sizeof(Word) - n))) & mask);
                if (set_at(k) && !verify<fold>(set, line, n, i, k, sink)) return false;
            }
            return true;
        }
    }

    // The windows from `i` on of a line shorter than eight bytes, loaded
    // from a copy of it followed by zeros. False when the sink wants no more.
    template <bool fold, class Sink>
    bool scan_short_line(const PatternSet& set, const char* line, std::size_t n, std::size_t i, Sink& sink) const {
        char copy[16] = {};
        std::memcpy(copy, line, n);
        for (; i + width_ <= n; i += step_) {
            const std::uint64_t k = load64(copy + i) & key_mask_;
            if (bit_set(table_.words(), position_of(k, shift_)) && !verify<fold>(set, line, n, i, k, sink)) return false;
        }
        return true;
    }

    bool present_ = false;
    std::size_t width_ = min_window;  // bytes of a window
    std::uint64_t key_mask_ = 0;      // keeps a window's bytes, bit 5 cleared in the folding mode
    std::size_t step_ = 1;
    unsigned shift_ = 64;  // the hash keeps the top (64 - shift) bits
    BitTable table_;
    // A second bit table of the windows, a quarter the size, under another
    // hash: a line window whose bit is set in the table is looked up here
    // before the windows filed under that bit are walked, so that most bits
    // set by other windows cost one load instead of three.
    std::vector<std::uint64_t> second_;
    unsigned second_shift_ = 64;
};

}  // namespace siftweed::matching
