// The kill matching engine: a sampled filter of windows (four to eight bytes)
// for the kill texts of six bytes or more (long_windows.h, the choice of
// windows in window_choice.h), a vector search for the rarest byte pairs of
// the ones of two to five bytes (short_texts.h), and every candidate verified
// byte for byte. Every distinct kill text is a pattern (match_patterns.h).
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

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "filter/long_windows.h"
#include "filter/match_bytes.h"
#include "filter/match_patterns.h"
#include "filter/short_texts.h"

namespace siftweed {

using namespace matching;

namespace {

// Patterns this long or longer are long: found through windows as wide as
// six bytes allow; the shorter ones by a search made for few short texts.
// (Short texts of four and five bytes among the long ones narrowed the
// windows of all of them to four bytes at a small step, which then matched
// common text: news of 100 MB on one CPU, a list of 2000 realistic texts
// with 43 of 2 to 5 bytes, line mode 258 -> 203 ms, message mode 212 -> 146
// ms; 100 000 texts 1698 -> 531 ms.)
constexpr std::size_t long_from = 6;

// A line longer than this is searched a piece of this size at a time, so
// that once a text is found, the rest of the line is searched only for the
// texts listed before it.
constexpr std::size_t line_piece = std::size_t(1) << 20;

// Keeps the smallest list index found below `best`; done when no smaller one
// exists.
struct FirstSink {
    const PatternSet& set;
    int best = INT_MAX;
    bool wants(std::uint32_t pattern) const { return set.patterns[pattern].first < best; }
    void take(std::uint32_t pattern) { best = set.patterns[pattern].first; }
    bool done() const { return best == set.lowest; }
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

}  // namespace

struct KillMatcher::Engine {
    PatternSet set;
    LongWindows long_windows;
    ShortTexts short_texts;

    MatcherOptions options;

    Engine() = default;
    Engine(std::initializer_list<const KillList*> lists, CaseMode mode, MatcherOptions how)
        : set(lists, mode == CaseMode::fold_a_to_z),
          long_windows(set, long_from),
          short_texts(set, long_from, how.short_search),
          options(how) {}
    // The engine of the patterns of `from` listed before `below`.
    Engine(const Engine& from, int below)
        : set(from.set, below),
          long_windows(set, long_from),
          short_texts(set, long_from, from.options.short_search),
          options(from.options) {}

    // The long patterns, then the short ones.
    template <bool fold, class Sink>
    void scan(std::string_view line, Sink& sink) const {
        if (!long_windows.empty() && !long_windows.scan<fold>(set, line.data(), line.size(), sink)) return;
        if (!short_texts.empty()) short_texts.scan<fold>(set, line.data(), line.size(), sink);
    }

    template <class Sink>
    void scan(std::string_view line, Sink& sink) const {
        if (set.fold)
            scan<true>(line, sink);
        else
            scan<false>(line, sink);
    }

    int first_hit(std::string_view line) const {
        if (line.size() < set.shortest) return -1;
        if (line.size() > line_piece + set.longest) return first_hit_by_pieces(line);
        FirstSink sink{set};
        scan(line, sink);
        return sink.best == INT_MAX ? -1 : sink.best;
    }

    // A long line a piece at a time, each with the bytes of the longest
    // pattern less one that follow it, so that every place of the line is
    // searched at once for every pattern that can start there. Once a
    // pattern is found, an engine of the patterns listed before it alone
    // searches the rest. (One line of 100 MB of news and 2000 texts whose
    // first is short: every pattern searched over the whole line 272 ms,
    // against grep -F -v -i 259 ms; by pieces, narrowed, 169 -> 141 ms.)
    int first_hit_by_pieces(std::string_view line) const {
        const Engine* engine = this;
        std::unique_ptr<Engine> narrowed;
        int best = INT_MAX;
        for (std::size_t at = 0; at < line.size(); at += line_piece) {
            const std::size_t end = std::min(line.size(), at + line_piece + set.longest - 1);
            FirstSink sink{engine->set, best};
            engine->scan(line.substr(at, end - at), sink);
            if (sink.best == best) continue;
            best = sink.best;
            if (best == set.lowest) break;
            narrowed = std::make_unique<Engine>(*engine, best);
            engine = narrowed.get();
        }
        return best == INT_MAX ? -1 : best;
    }

    const std::vector<int>& all_hits(std::string_view line, KillMatcher::HitScratch& s) const {
        std::vector<int>& hits = s.hits;
        hits.clear();
        if (line.size() < set.shortest) return hits;
        if (s.engine != this) {  // a scratch new to this matcher
            s.engine = this;
            s.seen.assign(set.patterns.size(), 0);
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
            const auto from = set.indexes.begin() + set.patterns[p].indexes;
            hits.insert(hits.end(), from, from + set.patterns[p].count);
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

KillMatcher::KillMatcher(const KillList& list, CaseMode mode, MatcherOptions options)
    : engine_(std::make_unique<Engine>(std::initializer_list<const KillList*>{&list}, mode, options)),
      shortest_(engine_->set.shortest) {}

KillMatcher::KillMatcher(const KillList& first, const KillList& then, CaseMode mode, MatcherOptions options)
    : engine_(std::make_unique<Engine>(std::initializer_list<const KillList*>{&first, &then}, mode, options)),
      shortest_(engine_->set.shortest) {}

KillMatcher::~KillMatcher() = default;
KillMatcher::KillMatcher(KillMatcher&&) noexcept = default;
KillMatcher& KillMatcher::operator=(KillMatcher&&) noexcept = default;

int KillMatcher::engine_first_hit(std::string_view line) const { return engine_->first_hit(line); }

const std::vector<int>& KillMatcher::engine_all_hits(std::string_view line, HitScratch& scratch) const {
    return engine_->all_hits(line, scratch);
}

ShortSearch KillMatcher::short_search() const {
    return engine_->short_texts.empty() ? ShortSearch::every_pair : engine_->short_texts.search();
}

}  // namespace siftweed
