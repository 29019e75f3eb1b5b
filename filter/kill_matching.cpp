// The kill matching engine: a sampled filter of windows (four to eight bytes)
// for the kill texts of four bytes or more, a vector search for the first
// byte pairs of the two- and three-byte ones, and every candidate verified
// byte for byte.
//
// Every distinct kill text (folded, in the folding mode) is a pattern; the
// list entries that carry it are kept beside it, so duplicates cost nothing
// while scanning.
//
// Long patterns. With windows of w bytes and s a step no larger than
// m - w + 1 (m the length of the shortest long pattern), every occurrence of
// a pattern covers a window of the line that starts at a multiple of s, so
// only every s-th position of a line is looked at. Each pattern files s
// consecutive windows of its own in a bit table indexed by a multiplicative
// hash of the window; a line window whose bit is clear costs a load, a
// multiply and a bit test. A set bit is looked up once more in a smaller bit
// table under another hash (most bits set by other windows stop there); then
// it leads, through the rank of the bit, to the windows filed under it, and
// each candidate is compared whole at its place in the line.
//
// Which windows, width and step: a window costs, per line position, the
// chance that the line holds it times the number of windows filed under the
// same key. The chance is guessed from how common its bytes are in text (the
// letters inside a word counting little, since a word follows from its first
// few letters), and from how many windows of the other kill texts have the
// same key: kill texts are pieces of the lines they are meant for, so a
// window they share ("Re: ", "tem/" of a common opening, a common word) is
// that common in lines as well. So each pattern takes the run of windows
// whose keys are least likely and least shared so far, which spreads the
// patterns over the keys; and the width and step are those, of every width
// and the steps s_max, s_max / 2, ... 1, for which lookups plus expected
// verifications per byte come out least. Phrases get wide windows across the
// junction of two words; a list whose texts differ only in a few bytes at
// the end gets a small step; one of varied texts the largest. For large
// lists the width and step are chosen on a sample of the patterns.
//
// Short patterns (two and three bytes) are indexed by their first two bytes.
// The line is searched for those byte pairs sixteen bytes at a time through
// tables of their nibbles in eight groups (SSSE3; thirty-two with AVX2 where
// the processor has it), and only where a pair may start is it looked up.
// Without SSSE3 each short pattern has an anchor, its rarer first or second
// byte, and the line is searched for the anchors (SSE2); with more anchors
// than pay for a vector compare each, every byte pair is looked up.
//
// Why not Hyperscan: the filters ask about one line at a time, lines are
// short (tens of bytes), and Hyperscan's literal mode (hs_compile_lit_multi,
// HS_FLAG_CASELESS | HS_FLAG_SINGLEMATCH, block mode, one hs_scan per line)
// has a fixed cost per scan that dominates there (bench/engines.cpp, results
// in bench/RESULTS.md). Hyperscan would also be a run-time library dependency
// that exists for x86 only (Vectorscan elsewhere).
//
// Folding: patterns are stored folded. Line windows are looked up with bit 5
// cleared in every byte (one AND instead of a fold), and the tables are keyed
// the same way; the verification then folds exactly a..z, so bytes above 127
// and the other pairs that differ in bit 5 never match each other.
#include "filter/kill_matching.h"

#include "filter/pair_scan.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <functional>
#include <utility>


namespace siftweed {

namespace {

constexpr std::size_t long_from = 4;   // patterns this long or longer are long
constexpr std::size_t min_window = 4;  // bytes of a sampled window: from this many ...
constexpr std::size_t max_window = 8;  // ... up to this many
constexpr std::size_t check_bytes = 4; // bytes compared beside a window before the whole pattern
constexpr std::size_t max_step = 8;    // at most this many windows filed per pattern
constexpr unsigned max_bits = 24;      // the long table has at most 2^24 bits (2 MiB)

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

// Offsets of windows within a pattern are kept below this.
constexpr std::size_t max_window_offset = 0x7FFF;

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

inline bool bit_set(const std::uint64_t* words, std::uint32_t pos) { return (words[pos >> 6] >> (pos & 63)) & 1; }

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

// The distinct texts met so far, each under the id it was given first: an
// open table of ids under a hash of the text's bytes.
class TextIds {
public:
    // Room for `texts` distinct texts.
    explicit TextIds(std::size_t texts) {
        std::size_t slots = 16;
        while (slots < 2 * texts) slots *= 2;
        ids_.assign(slots, none);
    }

    // The id of the text met before that equals `text` (`text_of(id)` gives
    // the text of an id), and false; else `id`, now given to it, and true.
    template <class TextOf>
    std::pair<std::uint32_t, bool> find_or_add(std::string_view text, std::uint32_t id, TextOf text_of) {
        const std::size_t mask = ids_.size() - 1;
        for (std::size_t at = hash(text) & mask;; at = (at + 1) & mask) {
            if (ids_[at] == none) {
                ids_[at] = id;
                return {id, true};
            }
            if (text_of(ids_[at]) == text) return {ids_[at], false};
        }
    }

private:
    static constexpr std::uint32_t none = UINT32_MAX;
    static std::size_t hash(std::string_view text) {
        std::uint64_t h = text.size() * 0x9E3779B97F4A7C15ull;
        std::size_t k = 0;
        for (; k + 8 <= text.size(); k += 8) {
            std::uint64_t w;
            std::memcpy(&w, text.data() + k, sizeof w);
            h = (h ^ w) * 0xC2B2AE3D27D4EB4Full;
            h ^= h >> 31;
        }
        std::uint64_t tail = 0;
        std::memcpy(&tail, text.data() + k, text.size() - k);
        h = (h ^ tail) * 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(h >> 32);
    }
    std::vector<std::uint32_t> ids_;
};

// How often each window key occurs among the windows of some patterns: kill
// texts are pieces of the lines they are meant for, so a window that many of
// them hold, wherever in them, is taken to be that common in lines as well.
class WindowCounts {
public:
    // Room for `windows` distinct keys; `sieved` when most keys to be asked
    // about will be of windows that were not counted (those of a whole list
    // asked of the counts of a sample of it): a clear bit of `present_` (a
    // smaller table, under another hash) then says so without walking the
    // slots.
    void clear(std::size_t windows, bool sieved) {
        std::size_t slots = 16;
        unsigned bits = 6;  // of the positions of `present_`: four per slot
        while (slots < 2 * windows) slots *= 2, ++bits;
        slots_.assign(slots, Slot{});
        present_.assign(sieved ? slots / 16 : 0, 0);
        present_shift_ = 64 - bits;
    }
    void add(std::uint64_t key) {
        if (!present_.empty()) {
            const std::uint32_t pos = present_at(key);
            present_[pos >> 6] |= std::uint64_t(1) << (pos & 63);
        }
        Slot& at = slots_[slot(key)];
        at.key = key;
        ++at.count;
    }
    std::uint32_t operator[](std::uint64_t key) const {
        if (!present_.empty() && !bit_set(present_.data(), present_at(key))) return 0;
        return slots_[slot(key)].count;
    }
    // Asks for the key's first slot to be fetched from memory: the slots are
    // met in no order, and a lookup waits for its slot, so the counting
    // fetches those of the keys a few windows ahead.
    void prefetch(std::uint64_t key) const {
        __builtin_prefetch(&slots_[home(key)]);
        if (!present_.empty()) __builtin_prefetch(&present_[present_at(key) >> 6]);
    }

private:
    struct Slot {
        std::uint64_t key = 0;
        std::uint32_t count = 0;  // 0: the slot is empty
    };
    std::size_t home(std::uint64_t key) const {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (slots_.size() - 1);
    }
    std::uint32_t present_at(std::uint64_t key) const {
        return static_cast<std::uint32_t>((key * 0xC2B2AE3D27D4EB4Full) >> present_shift_);
    }
    // The key's slot, or the empty one where it would go.
    std::size_t slot(std::uint64_t key) const {
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = home(key);
        while (slots_[at].count != 0 && slots_[at].key != key) at = (at + 1) & mask;
        return at;
    }
    std::vector<Slot> slots_;
    std::vector<std::uint64_t> present_;  // a bit set for each key counted, when sieved
    unsigned present_shift_ = 58;
};

// How many windows are filed under a key so far, counted in a table of
// hashed keys (two keys that meet in it only look more shared than they are)
// with room for about four times the windows to be filed, at most 2^18.
class KeyLoads {
public:
    void clear(std::size_t windows) {
        bits_ = 10;
        while (bits_ < 18 && (std::size_t(1) << bits_) < 4 * windows) ++bits_;
        count_.assign(std::size_t(1) << bits_, 0);
    }
    std::uint32_t& operator[](std::uint64_t key) { return count_[at(key)]; }
    void prefetch(std::uint64_t key) const { __builtin_prefetch(&count_[at(key)]); }

private:
    std::size_t at(std::uint64_t key) const { return (key * 0xC2B2AE3D27D4EB4Full) >> (64 - bits_); }
    unsigned bits_ = 10;
    std::vector<std::uint32_t> count_;
};

// A verification costs about this many lookups.
constexpr double verification_cost = 4.0;

// The widest block scan of the short patterns, in bytes.
constexpr std::size_t max_block = 32;

// Width and step are chosen on about this many bytes of long patterns.
constexpr std::size_t sample_bytes = 1 << 15;

}  // namespace

struct KillMatcher::Engine {
    struct Pattern {
        std::uint32_t text;    // offset in texts
        std::uint32_t length;
        int first;             // the smallest list index with this text
        std::uint32_t indexes; // offset in indexes, ...
        std::uint32_t count;   // ... and how many list entries have this text
    };

    bool fold = false;
    std::string texts;                // the patterns' bytes, folded in the folding mode
    std::vector<Pattern> patterns;
    std::vector<int> indexes;         // list indexes, grouped by pattern, ascending
    std::size_t shortest = SIZE_MAX;  // the length of the shortest pattern
    int lowest = INT_MAX;             // the smallest list index of any pattern

    bool has_long = false;
    std::size_t width = min_window;  // bytes of a window
    std::uint64_t key_mask = 0;      // keeps a window's bytes, bit 5 cleared in the folding mode
    std::size_t step = 1;
    unsigned shift = 64;  // the hash keeps the top (64 - shift) bits
    BitTable long_table;
    // A second bit table of the long windows, a quarter the size, under another
    // hash: a line window whose bit is set in the long table is looked up
    // here before the windows filed under that bit are walked, so that most
    // bits set by other windows cost one load instead of three.
    std::vector<std::uint64_t> second;
    unsigned second_shift = 64;

    bool has_short = false;
    BitTable short_table;  // indexed by the first two bytes
    bool short_by_pairs = false;  // the line is searched for the byte pairs, ...
    PairMasks pairs;
    PairScanner pair_scanner{};
    bool short_by_anchor = false;  // ... else for the anchors, else every pair looked up
    Anchors anchors;
    AnchorScanner anchor_scanner{};

    KillMatcher::HitScratch own;  // for the callers that bring none

    Engine() = default;

    Engine(std::initializer_list<const KillList*> lists, CaseMode mode) : fold(mode == CaseMode::fold_a_to_z) {
        std::size_t total = 0, bytes = 0;
        for (const KillList* list : lists) {
            total += list->entries.size();
            for (const KillEntry& entry : list->entries) bytes += entry.text.size();
        }
        // Each text is stored folded at the end of `texts` and looked up as a
        // view of it; a text seen before is taken off again. `texts` never
        // grows beyond what is reserved, so the views stay valid.
        texts.reserve(bytes + 8);
        std::vector<std::uint32_t> pattern_of;  // per list entry, or UINT32_MAX
        pattern_of.reserve(total);
        patterns.reserve(total);
        int index = 0;
        auto text_at = [this](std::uint32_t id) {
            return std::string_view(texts.data() + patterns[id].text, patterns[id].length);
        };
        TextIds by_text(total);
        for (const KillList* list : lists) {
            for (const KillEntry& entry : list->entries) {
                const int this_index = index++;
                if (entry.text.size() < 2) {  // empty and one-character kill texts never hit
                    pattern_of.push_back(UINT32_MAX);
                    continue;
                }
                const std::size_t at = texts.size();
                texts += entry.text;
                if (fold) std::transform(texts.begin() + static_cast<std::ptrdiff_t>(at), texts.end(), texts.begin() + static_cast<std::ptrdiff_t>(at), fold_char);
                const std::string_view text(texts.data() + at, entry.text.size());
                const auto [id, added] = by_text.find_or_add(text, static_cast<std::uint32_t>(patterns.size()), text_at);
                if (added) {
                    patterns.push_back({static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(text.size()),
                                        this_index, 0, 0});
                    shortest = std::min(shortest, text.size());
                    lowest = std::min(lowest, this_index);
                } else {
                    texts.resize(at);
                }
                patterns[id].count += 1;
                pattern_of.push_back(id);
            }
        }
        by_text = TextIds(0);
        // The list indexes grouped by pattern, ascending within each.
        std::uint32_t at = 0;
        for (Pattern& p : patterns) {
            p.indexes = at;
            at += p.count;
            p.count = 0;
        }
        indexes.assign(at, 0);
        for (std::size_t i = 0; i < pattern_of.size(); ++i) {
            if (pattern_of[i] == UINT32_MAX) continue;
            Pattern& p = patterns[pattern_of[i]];
            indexes[p.indexes + p.count++] = static_cast<int>(i);
        }
        texts.append(8, '\0');  // so that eight bytes can be loaded at any pattern byte
        texts.shrink_to_fit();
        patterns.shrink_to_fit();
        build_long_table();
        build_short_table();
    }

    const char* text_of(const Pattern& p) const { return texts.data() + p.text; }

    template <class Word>
    Word key_of(Word w) const { return fold ? loose<true>(w) : w; }

    std::uint32_t hash(std::uint64_t key) const {
        return width == 4 ? position_of(static_cast<std::uint32_t>(key), shift) : position_of(key, shift);
    }

    std::uint32_t second_hash(std::uint64_t key) const {
        return width == 4 ? (static_cast<std::uint32_t>(key) * 0x85EBCA6Bu) >> second_shift
                          : static_cast<std::uint32_t>((key * 0xC2B2AE3D27D4EB4Full) >> second_shift);
    }

    // The key of the window of `w` bytes at `at` in a pattern.
    std::uint64_t window_key(const Pattern& p, std::size_t at, std::size_t w) const {
        return key_of(load64(text_of(p) + at)) & first_bytes(w);
    }

    // The long patterns whose id is a multiple of `every`, from `first` on
    // and before `end`: a sample of them.
    template <class F>
    void for_each_long(std::size_t every, F&& f, std::uint32_t first = 0, std::uint32_t end = UINT32_MAX) const {
        end = std::min<std::uint32_t>(end, static_cast<std::uint32_t>(patterns.size()));
        for (std::uint32_t id = first; id < end; id += static_cast<std::uint32_t>(every))
            if (patterns[id].length >= long_from) f(id, patterns[id]);
    }

    // How many keys ahead the counting and the choice fetch a key's slot.
    static constexpr std::size_t fetch_ahead = 16;

    // The windows of `w` bytes of some long patterns, with their keys and
    // odds: the greater of what a window's bytes give and its share among
    // the windows counted, those of the patterns whose id is a multiple of
    // `counted_every` (its own occurrence left out).
    struct Windows {
        std::vector<std::uint32_t> ids;    // the patterns, ...
        std::vector<std::uint32_t> start;  // ... where the windows of each begin, and the end
        std::vector<std::uint64_t> keys;
        std::vector<double> odds;
    };

    // The patterns and keys of `out`: the long patterns whose id is a
    // multiple of `every`, from `first` on and before `end`.
    void window_keys(std::size_t w, std::size_t every, std::uint32_t first, std::uint32_t end, Windows& out) const {
        out.ids.clear();
        out.start.clear();
        out.keys.clear();
        for_each_long(every, [&](std::uint32_t id, const Pattern& p) {
            out.ids.push_back(id);
            out.start.push_back(static_cast<std::uint32_t>(out.keys.size()));
            const std::size_t windows = std::min<std::size_t>(p.length - w + 1, max_window_offset + 1);
            for (std::size_t j = 0; j < windows; ++j) out.keys.push_back(window_key(p, j, w));
        }, first, end);
        out.start.push_back(static_cast<std::uint32_t>(out.keys.size()));
    }

    // Every window of `w` bytes of the patterns of `ws`, counted: the keys
    // it holds, and those of a pattern too long for it to hold them all
    // (`sieved`: see WindowCounts::clear).
    void count_windows(std::size_t w, const Windows& ws, bool sieved, WindowCounts& counts) const {
        std::size_t windows = 0;
        for (const std::uint32_t id : ws.ids) windows += patterns[id].length - w + 1;
        counts.clear(windows, sieved);
        const std::size_t n = ws.keys.size();
        for (std::size_t k = 0; k < n; ++k) {
            if (k + fetch_ahead < n) counts.prefetch(ws.keys[k + fetch_ahead]);
            counts.add(ws.keys[k]);
        }
        for (const std::uint32_t id : ws.ids) {
            const Pattern& p = patterns[id];
            for (std::size_t j = max_window_offset + 1; j + w <= p.length; ++j) counts.add(window_key(p, j, w));
        }
    }

    // The odds of the windows of `out`, whose keys are known: so the slots
    // of the keys ahead are fetched while one is looked up.
    void window_odds(std::size_t w, const ByteOdds& odds, const WindowCounts& counts, std::size_t counted_every,
                     double counted_bytes, Windows& out) const {
        const double share = 1.0 / counted_bytes;
        const std::size_t n = out.keys.size();
        out.odds.resize(n);
        std::vector<unsigned char> keyed;
        std::vector<double> opening, inside;
        for (std::size_t k = 0; k < out.ids.size(); ++k) {
            const Pattern& p = patterns[out.ids[k]];
            const std::uint32_t own = out.ids[k] % counted_every == 0;
            const std::size_t windows = out.start[k + 1] - out.start[k], bytes = windows + w - 1;
            keyed.resize(bytes);
            opening.resize(bytes);
            inside.resize(bytes);
            for (std::size_t i = 0; i < bytes; ++i)
                keyed[i] = static_cast<unsigned char>(text_of(p)[i]) & (fold ? 0xDF : 0xFF);
            odds.factors(keyed.data(), bytes, opening.data(), inside.data());
            const std::uint64_t* keys = out.keys.data() + out.start[k];
            double* odds_of = out.odds.data() + out.start[k];
            for (std::size_t j = 0; j < windows; ++j) {
                if (out.start[k] + j + fetch_ahead < n) counts.prefetch(keys[j + fetch_ahead]);
                double o = opening[j] * opening[j + 1];
                for (std::size_t b = 2; b < w; ++b) o *= inside[j + b];
                odds_of[j] = std::max(o, (counts[keys[j]] - own) * share);
            }
        }
    }

    // Where each of the patterns' run of `s` windows starts, chosen one
    // pattern after the other: the run whose windows cost least, a window
    // costing its odds times the square of one more than the windows already
    // filed under its key (`loads`, each standing for `scale` of them).
    // Returns the expected verifications per looked-up line position.
    double choose_runs(const Windows& ws, std::size_t s, double scale, KeyLoads& loads,
                       std::vector<std::uint32_t>& from) {
        std::vector<double> weight;
        for (std::size_t k = 0; k < ws.ids.size(); ++k) {
            const std::uint32_t at = ws.start[k], windows = ws.start[k + 1] - at;
            weight.resize(windows);
            for (std::size_t j = 0; j < windows; ++j) {
                if (at + j + fetch_ahead < ws.keys.size()) loads.prefetch(ws.keys[at + j + fetch_ahead]);
                const double shared = 1.0 + scale * loads[ws.keys[at + j]];
                weight[j] = ws.odds[at + j] * shared * shared;
            }
            double run = 0;
            for (std::size_t j = 0; j < s; ++j) run += weight[j];
            double best = run;
            std::size_t best_from = 0;
            for (std::size_t j = s; j < windows; ++j) {
                run += weight[j] - weight[j - s];
                if (run < best) {
                    best = run;
                    best_from = j - s + 1;
                }
            }
            from[ws.ids[k]] = static_cast<std::uint32_t>(best_from);
            for (std::size_t j = best_from; j < best_from + s; ++j) loads[ws.keys[at + j]] += 1;
        }
        // Each filed window is verified when the line holds its key, and a
        // key's windows are all verified then.
        double verifications = 0;
        for (std::size_t k = 0; k < ws.ids.size(); ++k) {
            const std::uint32_t at = ws.start[k] + from[ws.ids[k]];
            for (std::uint32_t j = at; j < at + s; ++j)
                verifications += ws.odds[j] * (1.0 + scale * (loads[ws.keys[j]] - 1.0));
        }
        return scale * verifications;
    }

    // Window j of a long pattern, with the four bytes after it as the check
    // when the pattern has them, else the four before, else its last four.
    Filed long_window(std::uint32_t id, std::uint32_t j) const {
        const Pattern& p = patterns[id];
        std::uint32_t c = p.length - check_bytes;
        if (j + width + check_bytes <= p.length)
            c = static_cast<std::uint32_t>(j + width);
        else if (j >= check_bytes)
            c = j - check_bytes;
        const std::uint64_t key = window_key(p, j, width);
        return {static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(key >> 32),
                key_of(load32(text_of(p) + c)), id, static_cast<std::uint16_t>(j),
                static_cast<std::int16_t>(static_cast<int>(c) - static_cast<int>(j))};
    }

    // The width and step whose expected cost per line byte, lookups plus
    // expected verifications, is least, chosen on a sample of the long
    // patterns when there are many; then each long pattern's run of windows
    // for them.
    // Returns where each long pattern's run starts; sets width and step.
    std::vector<std::uint32_t> choose_windows(std::size_t m, std::size_t bytes) {
        const ByteOdds odds(fold);
        const std::size_t every = std::max<std::size_t>(1, bytes / sample_bytes);
        double sampled = 0;
        for_each_long(every, [&](std::uint32_t, const Pattern& p) { sampled += p.length; });
        // A window shared by two texts of a short list says little about
        // lines: shares are taken of at least a full sample.
        sampled = std::max(sampled, double(sample_bytes));
        KeyLoads loads;
        WindowCounts counts, chosen_counts;  // the windows of the width being tried, of the width chosen
        Windows ws;
        std::vector<std::uint32_t> from(patterns.size()), best_from;
        double best_cost = 0;
        // The widest windows first, each width with its largest step and
        // the halves of it: a step s costs at least 1 / s, so a step whose
        // bound is no better than the best cost so far is not tried.
        for (std::size_t w = std::min(m, max_window); w >= min_window; --w) {
            const std::size_t largest = std::min(m - (w - 1), max_step);
            if (!best_from.empty() && best_cost <= 1.0 / static_cast<double>(largest)) continue;
            window_keys(w, every, 0, UINT32_MAX, ws);
            count_windows(w, ws, every > 1, counts);
            window_odds(w, odds, counts, every, sampled, ws);
            for (std::size_t s = largest;; s = (s + 1) / 2) {
                if (best_from.empty() || best_cost > 1.0 / static_cast<double>(s)) {
                    loads.clear(ws.ids.size() * s);
                    const double verifications = choose_runs(ws, s, static_cast<double>(every), loads, from);
                    const double cost = (1.0 + verification_cost * verifications) / static_cast<double>(s);
                    if (best_from.empty() || cost < best_cost) {
                        best_cost = cost;
                        width = w;
                        step = s;
                        best_from = from;
                    }
                }
                if (s == 1) break;
            }
            if (width == w) std::swap(counts, chosen_counts);
        }
        if (every > 1) {
            // The runs of every long pattern for the width and step chosen,
            // a slice of the patterns at a time, their windows' shares taken
            // from the counts of the sample for that width.
            counts = {};
            loads.clear(patterns.size() * step);
            constexpr std::uint32_t slice = 4096;
            for (std::uint32_t first = 0; first < patterns.size(); first += slice) {
                window_keys(width, 1, first, first + slice, ws);
                window_odds(width, odds, chosen_counts, every, sampled, ws);
                choose_runs(ws, step, 1.0, loads, best_from);
            }
        }
        return best_from;
    }

    // The long table, built once the tables that chose its windows are gone.
    void build_long_table() {
        std::size_t m = SIZE_MAX, bytes = 0;
        for (const Pattern& p : patterns) {
            if (p.length < long_from) continue;
            m = std::min<std::size_t>(m, p.length);
            bytes += p.length;
        }
        if (m == SIZE_MAX) return;
        has_long = true;
        const std::vector<std::uint32_t> best_from = choose_windows(m, bytes);
        key_mask = first_bytes(width) & (fold ? loose<true>(~std::uint64_t(0)) : ~std::uint64_t(0));
        std::size_t long_patterns = 0;
        for (const Pattern& p : patterns) long_patterns += p.length >= long_from;
        std::vector<Filed> filed;
        filed.reserve(long_patterns * step);
        for (std::uint32_t id = 0; id < patterns.size(); ++id) {
            const Pattern& p = patterns[id];
            if (p.length < long_from) continue;
            for (std::uint32_t j = best_from[id]; j < best_from[id] + step; ++j) filed.push_back(long_window(id, j));
        }
        unsigned bits = 9;
        while ((std::size_t(1) << bits) < filed.size() * 64 && bits < max_bits) ++bits;
        shift = (width == 4 ? 32 : 64) - bits;
        second_shift = shift + 2;
        second.assign(std::max<std::size_t>(1, (std::size_t(1) << (bits - 2)) / 64), 0);
        for (const Filed& f : filed) {
            const std::uint32_t pos = second_hash(f.key());
            second[pos >> 6] |= std::uint64_t(1) << (pos & 63);
        }
        long_table.build(bits, std::move(filed), [this](std::uint64_t key) { return hash(key); });
    }

    void build_short_table() {
        std::vector<Filed> filed;
        const ByteOdds odds(fold);
        for (std::uint32_t id = 0; id < patterns.size(); ++id) {
            const Pattern& p = patterns[id];
            if (p.length >= long_from) continue;
            filed.push_back({key_of(load16(text_of(p))), 0, 0, id, 0, 0});
        }
        if (filed.empty()) return;
        has_short = true;
        choose_pairs(filed);
        if (!short_by_pairs) choose_anchors(filed, odds);
        short_table.build(16, std::move(filed), [](std::uint64_t key) { return static_cast<std::uint32_t>(key); });
    }

    // The distinct first two bytes of the short patterns in eight groups
    // of nibbles: the first eight one group each, then each pair joins the
    // group whose nibble sets grow least.
    void choose_pairs(const std::vector<Filed>& filed) {
        pair_scanner = best_pair_scanner();
        if (pair_scanner.scan == nullptr) return;
        pairs.mask = fold ? 0xDF : 0xFF;
        std::vector<std::uint32_t> keys;
        for (const Filed& f : filed) keys.push_back(f.key_low);
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        unsigned char* tables[4] = {pairs.lo0, pairs.hi0, pairs.lo1, pairs.hi1};
        auto nibbles = [](std::uint32_t key) {
            return std::array<unsigned, 4>{key & 15, (key >> 4) & 15, (key >> 8) & 15, (key >> 12) & 15};
        };
        for (std::size_t k = 0; k < keys.size(); ++k) {
            const auto at = nibbles(keys[k]);
            unsigned group = static_cast<unsigned>(k);
            if (k >= 8) {
                int least = INT_MAX;
                for (unsigned g = 0; g < 8; ++g) {
                    int grows = 0;
                    for (int t = 0; t < 4; ++t) grows += !(tables[t][at[t]] >> g & 1);
                    if (grows < least) least = grows, group = g;
                }
            }
            for (int t = 0; t < 4; ++t) tables[t][at[t]] |= static_cast<unsigned char>(1u << group);
        }
        short_by_pairs = true;
    }

    // Each short pattern's rarer byte of its first two is its anchor; the
    // scan by anchors is used when there are few enough distinct ones.
    void choose_anchors(const std::vector<Filed>& filed, const ByteOdds& odds) {
        anchor_scanner = best_anchor_scanner();
        if (anchor_scanner.scan == nullptr) return;
        anchors.mask = fold ? 0xDF : 0xFF;
        auto add = [](unsigned char* set, std::size_t& n, unsigned char b) {
            for (std::size_t k = 0; k < n; ++k)
                if (set[k] == b) return true;
            if (n == Anchors::most) return false;
            set[n++] = b;
            return true;
        };
        for (const Filed& f : filed) {
            const auto b0 = static_cast<unsigned char>(f.key_low & 0xFF);
            const auto b1 = static_cast<unsigned char>(f.key_low >> 8);
            const bool fits = odds.of[b1] < odds.of[b0] ? add(anchors.at1, anchors.n1, b1) : add(anchors.at0, anchors.n0, b0);
            if (!fits || anchors.n0 + anchors.n1 > Anchors::most) return;
        }
        short_by_anchor = true;
    }

    template <bool fold>
    bool matches_at(const char* line, std::size_t n, std::size_t at, const Pattern& p) const {
        return at + p.length <= n && equal_at<fold>(line + at, text_of(p), p.length);
    }

    // Verifies the windows filed under the bit of line window `i`. False
    // when the sink wants no more.
    template <bool fold, class Sink>
    [[gnu::noinline]] bool verify_long(const char* line, std::size_t n, std::size_t i, std::uint64_t key, Sink& sink) {
        if (!bit_set(second.data(), second_hash(key))) return true;
        const BitTable::Range r = long_table.filed_at(hash(key));
        for (const Filed* f = r.begin; f != r.end; ++f) {
            if (f->key() != key || f->offset > i) continue;
            const std::size_t c = i + static_cast<std::size_t>(static_cast<std::ptrdiff_t>(f->check_from));
            if (c + check_bytes > n || loose<fold>(load32(line + c)) != f->check || !sink.wants(f->pattern)) continue;
            if (matches_at<fold>(line, n, i - f->offset, patterns[f->pattern])) {
                sink.take(f->pattern);
                if (sink.done()) return false;
            }
        }
        return true;
    }

    // The short patterns that start at line position i. False when the
    // sink wants no more.
    template <bool fold, class Sink>
    bool verify_short(const char* line, std::size_t n, std::size_t i, Sink& sink) {
        const std::uint16_t key = loose<fold>(load16(line + i));
        if (!bit_set(short_table.words(), key)) return true;
        const BitTable::Range r = short_table.filed_at(key);
        for (const Filed* f = r.begin; f != r.end; ++f) {
            if (!sink.wants(f->pattern) || !matches_at<fold>(line, n, i, patterns[f->pattern])) continue;
            sink.take(f->pattern);
            if (sink.done()) return false;
        }
        return true;
    }

    // The starts that a block scan finds, verified: blocks of the line and,
    // for the bytes left over, one more block ending at the line's end (or,
    // for a line shorter than a block, a copy of it followed by zeros). The
    // scan reads the byte after each block. False when the sink wants no more.
    template <bool fold, class Scan, class Masks, class Sink>
    bool scan_blocks(const char* line, std::size_t n, Scan scan, std::size_t block, const Masks& masks, Sink& sink) {
        constexpr std::size_t chunk = 1024;
        std::uint32_t starts[chunk];
        if (n < block + 1) {
            char copy[2 * max_block] = {};
            std::memcpy(copy, line, n);
            const std::size_t count = scan(copy, 0, block, masks, starts);
            for (std::size_t k = 0; k < count && starts[k] + 1 < n; ++k)
                if (!verify_short<fold>(line, n, starts[k], sink)) return false;
            return true;
        }
        std::size_t i = 0;
        while (i + block + 1 <= n) {
            const std::size_t to = i + std::min(chunk, (n - 1 - i) / block * block);
            const std::size_t count = scan(line, i, to, masks, starts);
            for (std::size_t k = 0; k < count; ++k)
                if (!verify_short<fold>(line, n, starts[k], sink)) return false;
            i = to;
        }
        if (i + 2 > n) return true;
        const std::size_t count = scan(line, n - 1 - block, n - 1, masks, starts);
        for (std::size_t k = 0; k < count; ++k)
            if (starts[k] >= i && !verify_short<fold>(line, n, starts[k], sink)) return false;
        return true;
    }

    template <bool fold, class Sink>
    void scan_short(const char* line, std::size_t n, Sink& sink) {
        if (n < 2) return;
        if (short_by_pairs) {
            scan_blocks<fold>(line, n, pair_scanner.scan, pair_scanner.block, pairs, sink);
        } else if (short_by_anchor) {
            scan_blocks<fold>(line, n, anchor_scanner.scan, anchor_scanner.block, anchors, sink);
        } else {
            for (std::size_t i = 0; i + 2 <= n; ++i)
                if (!verify_short<fold>(line, n, i, sink)) return;
        }
    }

    // Every window of the line at a multiple of the step, two at a time,
    // looked up in the long table, each key loaded as a Word (four bytes
    // for windows of four, else eight). False when the sink wants no more.
    template <bool fold, class Word, class Sink>
    bool scan_long(const char* line, std::size_t n, Sink& sink) {
        const std::uint64_t* bits = long_table.words();
        const std::size_t s = step;
        const unsigned sh = shift;
        const Word mask = static_cast<Word>(key_mask);
        auto key_at = [line, mask](std::size_t i) {
            Word w;
            std::memcpy(&w, line + i, sizeof w);
            return static_cast<Word>(w & mask);
        };
        auto set = [bits, sh](Word key) { return bit_set(bits, position_of(key, sh)); };
        const std::size_t last = n - width;  // the last window's start
        std::size_t i = 0;
        const std::size_t pair = s + sizeof(Word);  // bytes read by a pair of lookups
        const std::size_t stop = n >= pair ? n - pair : 0;
        for (; n >= pair && i <= stop; i += 2 * s) {
            const Word k0 = key_at(i);
            const Word k1 = key_at(i + s);
            const bool b0 = set(k0);
            const bool b1 = set(k1);
            if (b0 | b1) [[unlikely]] {
                if (b0 && !verify_long<fold>(line, n, i, k0, sink)) return false;
                if (b1 && !verify_long<fold>(line, n, i + s, k1, sink)) return false;
            }
        }
        if constexpr (sizeof(Word) == 4) {
            // The window left over, if any; else the last one once more,
            // which costs less than the branch it saves.
            const std::size_t j = i < last ? i : last;
            const Word k = key_at(j);
            return !set(k) || verify_long<fold>(line, n, j, k, sink);
        } else {
            // The rest, up to the last window, loaded from a copy of the
            // line's last sixteen bytes followed by zeros.
            if (i > last) return true;
            char end[24] = {};
            const std::size_t base = n >= 16 ? n - 16 : 0;
            std::memcpy(end, line + base, n >= 16 ? 16 : n);
            for (; i <= last; i += s) {
                Word w;
                std::memcpy(&w, end + (i - base), sizeof w);
                const Word k = static_cast<Word>(w & mask);
                if (set(k) && !verify_long<fold>(line, n, i, k, sink)) return false;
            }
            return true;
        }
    }

    // The long patterns, then the short ones.
    template <bool fold, class Sink>
    void scan(std::string_view subject, Sink& sink) {
        const char* line = subject.data();
        const std::size_t n = subject.size();
        if (has_long && n >= width) {
            const bool more = width == 4 ? scan_long<fold, std::uint32_t>(line, n, sink)
                                         : scan_long<fold, std::uint64_t>(line, n, sink);
            if (!more) return;
        }
        if (has_short) scan_short<fold>(line, n, sink);
    }

    template <class Sink>
    void scan(std::string_view line, Sink& sink) {
        if (fold)
            scan<true>(line, sink);
        else
            scan<false>(line, sink);
    }

    // Keeps the smallest list index found; done when no smaller one exists.
    struct FirstSink {
        Engine& e;
        int best = INT_MAX;
        bool wants(std::uint32_t pattern) const { return e.patterns[pattern].first < best; }
        void take(std::uint32_t pattern) { best = e.patterns[pattern].first; }
        bool done() const { return best == e.lowest; }
    };

    // Collects every pattern found, once each.
    struct AllSink {
        KillMatcher::HitScratch& s;
        bool wants(std::uint32_t pattern) const { return s.seen[pattern] != s.stamp; }
        void take(std::uint32_t pattern) {
            s.seen[pattern] = s.stamp;
            s.found.push_back(pattern);
        }
        static bool done() { return false; }
    };

    int first_hit(std::string_view line) {
        if (line.size() < shortest) return -1;
        FirstSink sink{*this};
        scan(line, sink);
        return sink.best == INT_MAX ? -1 : sink.best;
    }

    const std::vector<int>& all_hits(std::string_view line, KillMatcher::HitScratch& s) {
        std::vector<int>& hits = s.hits;
        hits.clear();
        if (line.size() < shortest) return hits;
        if (s.engine != this) {  // a scratch new to this matcher
            s.engine = this;
            s.seen.assign(patterns.size(), 0);
            s.stamp = 0;
        }
        if (++s.stamp == 0) {  // the stamps wrapped: forget every old one
            std::fill(s.seen.begin(), s.seen.end(), 0);
            s.stamp = 1;
        }
        s.found.clear();
        AllSink sink{s};
        scan(line, sink);
        for (const std::uint32_t p : s.found) {
            const auto from = indexes.begin() + patterns[p].indexes;
            hits.insert(hits.end(), from, from + patterns[p].count);
        }
        if (s.found.size() > 1) std::sort(hits.begin(), hits.end());
        return hits;
    }
};

namespace {

// `text` with a..z folded, eight bytes at a time, into `out` (as long).
void fold_into(std::string_view text, char* out) {
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        const std::uint64_t folded = fold_word(load64(text.data() + i));
        std::memcpy(out + i, &folded, 8);
    }
    for (; i < text.size(); ++i) out[i] = fold_char(text[i]);
}

}  // namespace

bool text_hits(std::string_view text, std::string_view line, CaseMode mode) {
    if (text.size() < 2 || text.size() > line.size()) return false;
    if (mode == CaseMode::exact) return line.find(text) != std::string_view::npos;
    // Both folded, usual ones on the stack, then searched as they are.
    constexpr std::size_t on_stack = 1024;
    char buffer[2 * on_stack];
    std::string elsewhere;
    char* folded = buffer;
    if (line.size() + text.size() > sizeof buffer) {
        elsewhere.resize(line.size() + text.size());
        folded = elsewhere.data();
    }
    fold_into(line, folded);
    fold_into(text, folded + line.size());
    return std::string_view(folded, line.size()).find(std::string_view(folded + line.size(), text.size())) !=
           std::string_view::npos;
}

KillMatcher::KillMatcher() : engine_(std::make_unique<Engine>()) {}

KillMatcher::KillMatcher(const KillList& list, CaseMode mode)
    : engine_(std::make_unique<Engine>(std::initializer_list<const KillList*>{&list}, mode)),
      shortest_(engine_->shortest) {}

KillMatcher::KillMatcher(const KillList& first, const KillList& then, CaseMode mode)
    : engine_(std::make_unique<Engine>(std::initializer_list<const KillList*>{&first, &then}, mode)),
      shortest_(engine_->shortest) {}

KillMatcher::~KillMatcher() = default;
KillMatcher::KillMatcher(KillMatcher&&) noexcept = default;
KillMatcher& KillMatcher::operator=(KillMatcher&&) noexcept = default;

int KillMatcher::engine_first_hit(std::string_view line) { return engine_->first_hit(line); }

const std::vector<int>& KillMatcher::engine_all_hits(std::string_view line, HitScratch* scratch) {
    return engine_->all_hits(line, scratch ? *scratch : engine_->own);
}

}  // namespace siftweed
