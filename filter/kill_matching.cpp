// The kill matching engine: a sampled filter of four-byte windows for the
// kill texts of four bytes or more, a scan for the first bytes of the two-
// and three-byte ones, and every candidate verified byte for byte.
//
// Every distinct kill text (folded, in the folding mode) is a pattern; the
// list entries that carry it are kept beside it, so duplicates cost nothing
// while scanning.
//
// Long patterns. With s a step no larger than m - 3 (m the length of the
// shortest long pattern), every occurrence of a pattern covers a window of
// the line that starts at a multiple of s, so only every s-th position of a
// line is looked at. Each pattern files s consecutive windows of its own in
// a bit table indexed by a multiplicative hash of the window; a line window
// whose bit is clear costs a load, a multiply and a bit test. A set bit
// leads, through the rank of the bit, to the windows filed under it, and each
// candidate is compared whole at its place in the line.
//
// Which windows, and which step: a window costs, per line position, the
// chance that the line holds it times the number of windows filed under the
// same key. The chance is guessed from how common its bytes are in text, and
// a key that many kill texts share ("Re: ", "tem/" of a common opening) is
// taken to be that much more common in text as well: kill texts that share a
// part were collected from lines that have it. So each pattern takes the run
// of windows whose keys are least likely and least shared so far, which
// spreads the patterns over the keys; and the step is the one, of s_max,
// s_max / 2, ... 1, for which lookups plus expected verifications per byte
// come out least. A list whose texts differ only in a few bytes at the end
// gets a small step; one of varied texts the largest.
//
// Short patterns (two and three bytes) are indexed by their first two bytes.
// Each has an anchor, its rarer first or second byte; the line is searched
// for the anchors sixteen bytes at a time (SSE2; thirty-two with AVX2 where
// the processor has it), and only where one is found is the byte pair looked
// up. With more anchors than pay for a vector compare each, every byte pair
// is looked up.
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

#include "filter/anchor_scan.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>


namespace siftweed {

namespace {

constexpr std::size_t window = 4;    // bytes of a sampled window
constexpr std::size_t max_step = 8;  // at most this many windows filed per pattern
constexpr unsigned max_bits = 24;    // the long table has at most 2^24 bits (2 MiB)

// The table position of a window key: the top bits of a multiplicative hash.
inline std::uint32_t position_of(std::uint32_t key, unsigned shift) { return (key * 0x9E3779B1u) >> shift; }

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
    if constexpr (fold) return static_cast<Word>(x & static_cast<Word>(0xDFDFDFDFu));
    return x;
}

inline std::uint64_t load64(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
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
// other company.
struct Filed {
    std::uint32_t key;
    std::uint32_t check;
    std::uint32_t pattern;
    std::uint16_t offset;
    std::int16_t check_from;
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

    // `position(key)` must lie below 2^bits.
    template <class Position>
    void build(unsigned bits, std::vector<Filed> filed, Position position) {
        const std::size_t words = std::max<std::size_t>(1, (std::size_t(1) << bits) / 64);
        words_.assign(words, 0);
        rank_.assign(words, 0);
        std::sort(filed.begin(), filed.end(), [&](const Filed& a, const Filed& b) {
            const std::uint32_t pa = position(a.key), pb = position(b.key);
            return pa != pb ? pa < pb : a.key < b.key;
        });
        start_.clear();
        start_.reserve(filed.size() + 1);
        for (std::size_t k = 0; k < filed.size(); ++k) {
            const std::uint32_t pos = position(filed[k].key);
            if (k == 0 || pos != position(filed[k - 1].key)) {
                words_[pos >> 6] |= std::uint64_t(1) << (pos & 63);
                start_.push_back(static_cast<std::uint32_t>(k));
            }
        }
        start_.push_back(static_cast<std::uint32_t>(filed.size()));
        filed_ = std::move(filed);
        std::uint32_t before = 0;
        for (std::size_t w = 0; w < words; ++w) {
            rank_[w] = before;
            before += bit_count(words_[w]);
        }
    }

    const std::uint64_t* words() const { return words_.data(); }

    // The windows filed at a position whose bit is set.
    Range filed_at(std::uint32_t pos) const {
        const std::uint64_t below = words_[pos >> 6] & ((std::uint64_t(1) << (pos & 63)) - 1);
        const std::uint32_t n = rank_[pos >> 6] + bit_count(below);
        return {filed_.data() + start_[n], filed_.data() + start_[n + 1]};
    }

private:
    std::vector<std::uint64_t> words_;
    std::vector<std::uint32_t> rank_;  // set bits in the words before
    std::vector<std::uint32_t> start_;
    std::vector<Filed> filed_;
};

inline bool bit_set(const std::uint64_t* words, std::uint32_t pos) { return (words[pos >> 6] >> (pos & 63)) & 1; }

// The chance that a line byte has a given key byte: commonness made into
// shares of one, the bytes that share a key (in the folding mode, the two
// that differ in bit 5 only) added up.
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
    double window(std::uint32_t key) const {
        return of[key & 0xFF] * of[(key >> 8) & 0xFF] * of[(key >> 16) & 0xFF] * of[key >> 24];
    }
};

// How many windows are filed under a key so far, counted in a table of
// hashed keys (two keys that meet in it only look more shared than they are).
class KeyLoads {
public:
    void clear() { count_.assign(std::size_t(1) << bits, 0); }
    std::uint32_t& operator[](std::uint32_t key) { return count_[(key * 0x85EBCA6Bu) >> (32 - bits)]; }

private:
    static constexpr unsigned bits = 18;
    std::vector<std::uint32_t> count_;
};

// A verification costs about this many lookups.
constexpr double verification_cost = 4.0;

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
    std::size_t step = 1;
    unsigned shift = 32;  // the hash keeps the top (32 - shift) bits
    BitTable long_table;

    bool has_short = false;
    BitTable short_table;  // indexed by the first two bytes
    bool short_by_anchor = false;
    Anchors anchors;
    AnchorScanner anchor_scanner{};

    // Per line.
    std::vector<std::uint32_t> seen;  // the stamp of the line in which a pattern was last found
    std::uint32_t stamp = 0;
    std::vector<std::uint32_t> found;
    std::vector<int> hits;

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
        texts.reserve(bytes);
        std::unordered_map<std::string_view, std::uint32_t> by_text;
        by_text.reserve(total);
        std::vector<std::uint32_t> pattern_of;  // per list entry, or UINT32_MAX
        pattern_of.reserve(total);
        patterns.reserve(total);
        int index = 0;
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
                auto [it, added] = by_text.try_emplace(text, static_cast<std::uint32_t>(patterns.size()));
                if (added) {
                    patterns.push_back({static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(text.size()),
                                        this_index, 0, 0});
                    shortest = std::min(shortest, text.size());
                    lowest = std::min(lowest, this_index);
                } else {
                    texts.resize(at);
                }
                patterns[it->second].count += 1;
                pattern_of.push_back(it->second);
            }
        }
        by_text = {};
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
        texts.shrink_to_fit();
        patterns.shrink_to_fit();
        seen.assign(patterns.size(), 0);
        build_long_table();
        build_short_table();
    }

    const char* text_of(const Pattern& p) const { return texts.data() + p.text; }

    template <class Word>
    Word key_of(Word w) const { return fold ? loose<true>(w) : w; }

    std::uint32_t hash(std::uint32_t key) const { return position_of(key, shift); }

    // Where each long pattern's run of `s` windows starts, chosen one pattern
    // after the other: the run whose windows cost least, a window costing the
    // odds of its key times the square of one more than the windows already
    // filed under that key. Returns the expected cost per line byte.
    double choose_runs(std::size_t s, const ByteOdds& odds, KeyLoads& loads, std::vector<std::uint32_t>& from) {
        loads.clear();
        from.assign(patterns.size(), 0);
        std::vector<double> weight;
        for (std::uint32_t id = 0; id < patterns.size(); ++id) {
            const Pattern& p = patterns[id];
            if (p.length < window) continue;
            const char* text = text_of(p);
            const std::size_t windows = std::min<std::size_t>(p.length - window + 1, max_window_offset + 1);
            weight.resize(windows);
            for (std::size_t j = 0; j < windows; ++j) {
                const std::uint32_t key = key_of(load32(text + j));
                const double shared = 1.0 + loads[key];
                weight[j] = odds.window(key) * shared * shared;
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
            from[id] = static_cast<std::uint32_t>(best_from);
            for (std::size_t j = best_from; j < best_from + s; ++j) loads[key_of(load32(text + j))] += 1;
        }
        // Expected verifications per looked-up position: each filed window
        // is verified when the line holds its key, and a key's windows
        // are all verified then.
        double verifications = 0;
        for (std::uint32_t id = 0; id < patterns.size(); ++id) {
            const Pattern& p = patterns[id];
            if (p.length < window) continue;
            for (std::size_t j = from[id]; j < from[id] + s; ++j) {
                const std::uint32_t key = key_of(load32(text_of(p) + j));
                verifications += odds.window(key) * loads[key];
            }
        }
        return (1.0 + verification_cost * verifications) / static_cast<double>(s);
    }

    // Window j of a long pattern, with the four bytes after it as the check
    // when the pattern has them, else the four before, else its last four.
    Filed long_window(std::uint32_t id, std::uint32_t j) const {
        const Pattern& p = patterns[id];
        std::uint32_t c = p.length - window;
        if (j + 2 * window <= p.length)
            c = j + window;
        else if (j >= window)
            c = j - window;
        const char* text = text_of(p);
        return {key_of(load32(text + j)), key_of(load32(text + c)), id, static_cast<std::uint16_t>(j),
                static_cast<std::int16_t>(static_cast<int>(c) - static_cast<int>(j))};
    }

    void build_long_table() {
        std::size_t m = SIZE_MAX;
        for (const Pattern& p : patterns)
            if (p.length >= window) m = std::min<std::size_t>(m, p.length);
        if (m == SIZE_MAX) return;
        has_long = true;
        const ByteOdds odds(fold);
        KeyLoads loads;
        std::vector<std::uint32_t> from, best_from;
        double best_cost = 0;
        for (std::size_t s = std::min(m - (window - 1), max_step);; s = (s + 1) / 2) {
            const double cost = choose_runs(s, odds, loads, from);
            if (best_from.empty() || cost < best_cost) {
                best_cost = cost;
                step = s;
                best_from.swap(from);
            }
            if (s == 1) break;
        }
        std::size_t long_patterns = 0;
        for (const Pattern& p : patterns) long_patterns += p.length >= window;
        std::vector<Filed> filed;
        filed.reserve(long_patterns * step);
        for (std::uint32_t id = 0; id < patterns.size(); ++id) {
            const Pattern& p = patterns[id];
            if (p.length < window) continue;
            for (std::uint32_t j = best_from[id]; j < best_from[id] + step; ++j) filed.push_back(long_window(id, j));
        }
        unsigned bits = 9;
        while ((std::size_t(1) << bits) < filed.size() * 64 && bits < max_bits) ++bits;
        shift = 32 - bits;
        long_table.build(bits, std::move(filed), [this](std::uint32_t key) { return hash(key); });
    }

    void build_short_table() {
        std::vector<Filed> filed;
        const ByteOdds odds(fold);
        for (std::uint32_t id = 0; id < patterns.size(); ++id) {
            const Pattern& p = patterns[id];
            if (p.length >= window) continue;
            filed.push_back({key_of(load16(text_of(p))), 0, id, 0, 0});
        }
        if (filed.empty()) return;
        has_short = true;
        choose_anchors(filed, odds);
        short_table.build(16, std::move(filed), [](std::uint32_t key) { return key; });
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
            const auto b0 = static_cast<unsigned char>(f.key & 0xFF);
            const auto b1 = static_cast<unsigned char>(f.key >> 8);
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
    bool verify_long(const char* line, std::size_t n, std::size_t i, std::uint32_t key, Sink& sink) {
        const BitTable::Range r = long_table.filed_at(hash(key));
        for (const Filed* f = r.begin; f != r.end; ++f) {
            if (f->key != key || f->offset > i) continue;
            const std::size_t c = i + static_cast<std::size_t>(static_cast<std::ptrdiff_t>(f->check_from));
            if (c + window > n || loose<fold>(load32(line + c)) != f->check || !sink.wants(f->pattern)) continue;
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

    template <bool fold, class Sink>
    void scan_short(const char* line, std::size_t n, Sink& sink) {
        std::size_t i = 0;
        if (short_by_anchor) {
            // Blocks of candidate starts, each block's bytes and the byte
            // after them inside the line.
            constexpr std::size_t chunk = 1024;
            std::uint32_t starts[chunk];
            const std::size_t block = anchor_scanner.block;
            while (i + block + 1 <= n) {
                const std::size_t to = i + std::min(chunk, (n - 1 - i) / block * block);
                const std::size_t count = anchor_scanner.scan(line, i, to, anchors, starts);
                for (std::size_t k = 0; k < count; ++k)
                    if (!verify_short<fold>(line, n, starts[k], sink)) return;
                i = to;
            }
        }
        for (; i + 2 <= n; ++i)
            if (!verify_short<fold>(line, n, i, sink)) return;
    }

    // Every window of the line at a multiple of the step, two at a time, is
    // looked up in the long table; then the short patterns are searched for.
    template <bool fold, class Sink>
    void scan(std::string_view subject, Sink& sink) {
        const char* line = subject.data();
        const std::size_t n = subject.size();
        auto window_at = [line](std::size_t i) { return loose<fold>(load32(line + i)); };
        if (has_long && n >= window) {
            const std::uint64_t* bits = long_table.words();
            const std::size_t s = step;
            const unsigned sh = shift;
            auto hash = [sh](std::uint32_t key) { return position_of(key, sh); };
            const std::size_t last = n - window;  // the last window's start
            std::size_t i = 0;
            for (; i + s <= last; i += 2 * s) {
                const std::uint32_t k0 = window_at(i);
                const std::uint32_t k1 = window_at(i + s);
                const bool b0 = bit_set(bits, hash(k0));
                const bool b1 = bit_set(bits, hash(k1));
                if (b0 | b1) [[unlikely]] {
                    if (b0 && !verify_long<fold>(line, n, i, k0, sink)) return;
                    if (b1 && !verify_long<fold>(line, n, i + s, k1, sink)) return;
                }
            }
            {
                // The window left over, if any; else the last one once more,
                // which costs less than the branch it saves.
                const std::size_t j = i < last ? i : last;
                const std::uint32_t k = window_at(j);
                if (bit_set(bits, hash(k)) && !verify_long<fold>(line, n, j, k, sink)) return;
            }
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
        Engine& e;
        bool wants(std::uint32_t pattern) const { return e.seen[pattern] != e.stamp; }
        void take(std::uint32_t pattern) {
            e.seen[pattern] = e.stamp;
            e.found.push_back(pattern);
        }
        static bool done() { return false; }
    };

    int first_hit(std::string_view line) {
        if (line.size() < shortest) return -1;
        FirstSink sink{*this};
        scan(line, sink);
        return sink.best == INT_MAX ? -1 : sink.best;
    }

    const std::vector<int>& all_hits(std::string_view line) {
        hits.clear();
        if (line.size() < shortest) return hits;
        if (++stamp == 0) {  // the stamps wrapped: forget every old one
            std::fill(seen.begin(), seen.end(), 0);
            stamp = 1;
        }
        found.clear();
        AllSink sink{*this};
        scan(line, sink);
        for (const std::uint32_t p : found) {
            const auto from = indexes.begin() + patterns[p].indexes;
            hits.insert(hits.end(), from, from + patterns[p].count);
        }
        if (found.size() > 1) std::sort(hits.begin(), hits.end());
        return hits;
    }
};

KillMatcher::KillMatcher() : engine_(std::make_unique<Engine>()) {}

KillMatcher::KillMatcher(const KillList& list, CaseMode mode)
    : engine_(std::make_unique<Engine>(std::initializer_list<const KillList*>{&list}, mode)) {}

KillMatcher::KillMatcher(const KillList& first, const KillList& then, CaseMode mode)
    : engine_(std::make_unique<Engine>(std::initializer_list<const KillList*>{&first, &then}, mode)) {}

KillMatcher::~KillMatcher() = default;
KillMatcher::KillMatcher(KillMatcher&&) noexcept = default;
KillMatcher& KillMatcher::operator=(KillMatcher&&) noexcept = default;

int KillMatcher::first_hit(std::string_view line) { return engine_->first_hit(line); }

const std::vector<int>& KillMatcher::all_hits(std::string_view line) { return engine_->all_hits(line); }

}  // namespace siftweed
