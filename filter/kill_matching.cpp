// The kill matching engine: a sampled filter of four-byte windows, with
// every candidate verified byte for byte.
//
// Every distinct kill text (folded, in the folding mode) is a pattern; the
// list entries that carry it are kept beside it, so duplicates cost nothing
// while scanning. Patterns of four bytes or more are found through windows
// of four bytes: with m the length of the shortest of them, every occurrence
// of a pattern covers a window of the line that starts at a multiple of
// s = m - 3 (s at most 8), so only every s-th position of a line is looked
// at. Each pattern files s consecutive windows of its own (the run that looks
// least likely in text) in a bit table indexed by a multiplicative hash of
// the window; a line window whose bit is clear costs a load, a multiply and a
// bit test. A set bit leads, through the rank of the bit, to the windows
// filed under it, and each candidate is compared whole at its place in the
// line. Patterns of two and three bytes (rare in practice) have a second
// table indexed by their first two bytes and are looked for at every byte.
//
// The bit table holds about 64 bits per filed window, so a line window
// passes it by chance about once in 64: the cost of a line is set by its
// length and by s, hardly by the number of kill texts.
//
// Why not Hyperscan: the filters ask about one line at a time, lines are
// short (tens of bytes), and Hyperscan's literal mode (hs_compile_lit_multi,
// HS_FLAG_CASELESS | HS_FLAG_SINGLEMATCH, block mode, one hs_scan per line)
// has a fixed cost per scan that dominates there. On generated news lines of
// 65 bytes on average this engine needs about 45 ns a line for 1000 or 2000
// kill texts and 65 ns for 10000, Hyperscan about 75 ns and 250 ns; a loop
// of one memmem per kill text needs 43000 ns for 1000 (bench/engines.cpp,
// results in bench/RESULTS.md). Hyperscan would also be a run-time library
// dependency that exists for x86 only (Vectorscan elsewhere).
//
// Folding: patterns are stored folded. Line windows are looked up with bit 5
// cleared in every byte (one AND instead of a fold), and the tables are keyed
// the same way; the verification then folds exactly a..z, so bytes above 127
// and the other pairs that differ in bit 5 never match each other.
#include "filter/kill_matching.h"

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

// How likely four bytes are to occur in text, up to a constant factor.
inline double text_likelihood(const char* w) {
    int e = 0;
    for (int k = 0; k < 4; ++k) e += commonness(static_cast<unsigned char>(w[k]));
    return std::ldexp(1.0, e);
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

// A window filed in a bit table: its key, its offset in its pattern, and
// what the verification needs of the pattern, so that it can do without
// looking the pattern up.
struct Filed {
    std::uint32_t key;
    std::uint32_t offset;
    std::uint32_t pattern;
    int first;             // the pattern's smallest list index
    std::uint32_t text;    // where its bytes are stored
    std::uint32_t length;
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

    void build(unsigned bits, std::vector<std::pair<std::uint32_t, Filed>> at_position) {
        const std::size_t words = std::max<std::size_t>(1, (std::size_t(1) << bits) / 64);
        words_.assign(words, 0);
        rank_.assign(words, 0);
        std::stable_sort(at_position.begin(), at_position.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        filed_.clear();
        start_.clear();
        for (std::size_t k = 0; k < at_position.size(); ++k) {
            const std::uint32_t pos = at_position[k].first;
            if (k == 0 || pos != at_position[k - 1].first) {
                words_[pos >> 6] |= std::uint64_t(1) << (pos & 63);
                start_.push_back(static_cast<std::uint32_t>(filed_.size()));
            }
            filed_.push_back(at_position[k].second);
        }
        start_.push_back(static_cast<std::uint32_t>(filed_.size()));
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

    // Per line.
    std::vector<std::uint32_t> seen;  // the stamp of the line in which a pattern was last found
    std::uint32_t stamp = 0;
    std::vector<std::uint32_t> found;
    std::vector<int> hits;

    Engine() = default;

    Engine(std::initializer_list<const KillList*> lists, CaseMode mode) : fold(mode == CaseMode::fold_a_to_z) {
        std::unordered_map<std::string, std::uint32_t> by_text;
        std::vector<std::vector<int>> indexes_of;
        int index = 0;
        for (const KillList* list : lists) {
            for (const KillEntry& entry : list->entries) {
                const int this_index = index++;
                if (entry.text.size() < 2) continue;  // empty and one-character kill texts never hit
                std::string text = entry.text;
                if (fold) std::transform(text.begin(), text.end(), text.begin(), fold_char);
                auto [it, added] = by_text.try_emplace(text, static_cast<std::uint32_t>(patterns.size()));
                if (added) {
                    patterns.push_back({static_cast<std::uint32_t>(texts.size()), static_cast<std::uint32_t>(text.size()),
                                        this_index, 0, 0});
                    texts += text;
                    indexes_of.emplace_back();
                    shortest = std::min(shortest, text.size());
                    lowest = std::min(lowest, this_index);
                }
                indexes_of[it->second].push_back(this_index);
            }
        }
        for (std::size_t p = 0; p < patterns.size(); ++p) {
            patterns[p].indexes = static_cast<std::uint32_t>(indexes.size());
            patterns[p].count = static_cast<std::uint32_t>(indexes_of[p].size());
            indexes.insert(indexes.end(), indexes_of[p].begin(), indexes_of[p].end());
        }
        seen.assign(patterns.size(), 0);
        build_long_table();
        build_short_table();
    }

    const char* text_of(const Pattern& p) const { return texts.data() + p.text; }

    // Any `step` consecutive windows of a pattern will do, since a line window
    // at a multiple of the step lies over one of them wherever the pattern
    // occurs. The first of the run whose windows look least likely to occur
    // in text by chance: the fewer line windows equal a filed one, the fewer
    // verifications.
    std::uint32_t rarest_windows(const char* text, std::size_t length) const {
        std::uint32_t best = 0;
        double best_score = 0;
        for (std::size_t from = 0; from + step + window - 1 <= length; ++from) {
            double score = 0;
            for (std::size_t j = from; j < from + step; ++j) score += text_likelihood(text + j);
            if (from == 0 || score < best_score) {
                best = static_cast<std::uint32_t>(from);
                best_score = score;
            }
        }
        return best;
    }

    void build_long_table() {
        std::size_t m = SIZE_MAX;
        for (const Pattern& p : patterns)
            if (p.length >= window) m = std::min<std::size_t>(m, p.length);
        if (m == SIZE_MAX) return;
        has_long = true;
        step = std::min(m - (window - 1), max_step);
        std::vector<Filed> windows;
        for (std::uint32_t id = 0; id < patterns.size(); ++id) {
            const Pattern& p = patterns[id];
            if (p.length < window) continue;
            const std::uint32_t from = rarest_windows(text_of(p), p.length);
            for (std::uint32_t j = from; j < from + step; ++j)
                windows.push_back({key_of(load32(text_of(p) + j)), j, id, p.first, p.text, p.length});
        }
        unsigned bits = 9;
        while ((std::size_t(1) << bits) < windows.size() * 64 && bits < 22) ++bits;
        shift = 32 - bits;
        std::vector<std::pair<std::uint32_t, Filed>> at;
        at.reserve(windows.size());
        for (const Filed& f : windows) at.emplace_back(hash(f.key), f);
        long_table.build(bits, std::move(at));
    }

    void build_short_table() {
        std::vector<std::pair<std::uint32_t, Filed>> at;
        for (std::uint32_t id = 0; id < patterns.size(); ++id) {
            const Pattern& p = patterns[id];
            if (p.length >= window) continue;
            const std::uint16_t key = key_of(load16(text_of(p)));
            at.push_back({key, {key, 0, id, p.first, p.text, p.length}});
        }
        if (at.empty()) return;
        has_short = true;
        short_table.build(16, std::move(at));
    }

    template <class Word>
    Word key_of(Word w) const { return fold ? loose<true>(w) : w; }

    std::uint32_t hash(std::uint32_t key) const { return position_of(key, shift); }

    template <bool fold>
    bool matches_at(const char* line, std::size_t n, std::size_t at, const Filed& f) const {
        return at + f.length <= n && equal_at<fold>(line + at, texts.data() + f.text, f.length);
    }

    // Verifies the windows filed under the bit of line window `i`. False
    // when the sink wants no more.
    template <bool fold, class Sink>
    bool verify_long(const char* line, std::size_t n, std::size_t i, std::uint32_t key, Sink& sink) {
        const BitTable::Range r = long_table.filed_at(hash(key));
        for (const Filed* f = r.begin; f != r.end; ++f) {
            if (f->key != key || f->offset > i || !sink.wants(*f)) continue;
            if (matches_at<fold>(line, n, i - f->offset, *f)) {
                sink.take(*f);
                if (sink.done()) return false;
            }
        }
        return true;
    }

    // Every window of the line at a multiple of the step, two at a time, is
    // looked up in the long table; then, when there are patterns of two or
    // three bytes, every byte pair in the short table.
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
        if (has_short) {
            const std::uint64_t* bits = short_table.words();
            for (std::size_t i = 0; i + 2 <= n; ++i) {
                const std::uint16_t key = loose<fold>(load16(line + i));
                if (!bit_set(bits, key)) continue;
                const BitTable::Range r = short_table.filed_at(key);
                for (const Filed* f = r.begin; f != r.end; ++f) {
                    if (!sink.wants(*f) || !matches_at<fold>(line, n, i, *f)) continue;
                    sink.take(*f);
                    if (sink.done()) return;
                }
            }
        }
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
        bool wants(const Filed& f) const { return f.first < best; }
        void take(const Filed& f) { best = f.first; }
        bool done() const { return best == e.lowest; }
    };

    // Collects every pattern found, once each.
    struct AllSink {
        Engine& e;
        bool wants(const Filed& f) const { return e.seen[f.pattern] != e.stamp; }
        void take(const Filed& f) {
            e.seen[f.pattern] = e.stamp;
            e.found.push_back(f.pattern);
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

bool KillMatcher::empty() const { return engine_->patterns.empty(); }

}  // namespace siftweed
