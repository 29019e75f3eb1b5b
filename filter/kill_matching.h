// Kill matching: which kill texts of a list occur in a line. A kill text hits
// a line when it is at least two characters long and occurs in the line as a
// run of consecutive characters, compared exactly or with a..z folded to
// upper case (every other byte, those above 127 included, compared exactly).
//
// The matcher is built once per list and case mode and then asked about one
// line after the other; its cost per line does not grow with the number of
// kill texts (see kill_matching.cpp for the engine). Two lists may be joined
// into one matcher, so that a line is searched once for both. Asking a
// matcher changes nothing in it: several may ask one at the same time, each
// with a scratch of its own for all_hits.
#pragma once
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "filter/kill_lists.h"

namespace siftweed {

enum class CaseMode { exact, fold_a_to_z };

// How a line is searched for the kill texts too short for the windows of
// the others: for a byte pair of each in blocks of the line
// (SSSE3 or AVX2), for an anchor byte of each (SSE2), or by looking up every
// byte pair of the line. `fastest` takes the first of them that this
// processor runs and the list allows; the others force one, so that each can
// be checked (where it cannot run, every byte pair is looked up).
enum class ShortSearch { fastest, byte_pairs, anchors, every_pair };

struct MatcherOptions {
    ShortSearch short_search = ShortSearch::fastest;
};

// Whether one kill text hits a line, found the plain way: for checking an
// answer that was found elsewhere.
bool text_hits(std::string_view text, std::string_view line, CaseMode mode);

class KillMatcher {
public:
    // A matcher that never hits.
    KillMatcher();
    KillMatcher(const KillList& list, CaseMode mode, MatcherOptions options = {});
    // Both lists as one: indexes 0 to first.entries.size() - 1 name the kill
    // texts of `first`, the following ones those of `then`, in their order.
    KillMatcher(const KillList& first, const KillList& then, CaseMode mode, MatcherOptions options = {});
    ~KillMatcher();
    // A matcher moved from may only be assigned to or destroyed.
    KillMatcher(KillMatcher&&) noexcept;
    KillMatcher& operator=(KillMatcher&&) noexcept;

    // Index of the first kill text in list order that hits the line, or -1.
    int first_hit(std::string_view line) const { return line.size() < shortest_ ? -1 : engine_first_hit(line); }

    // Whether any kill text of the matcher can hit a line at all.
    bool can_hit() const { return shortest_ != SIZE_MAX; }

    // How the short kill texts are searched for (never ShortSearch::fastest);
    // every_pair when there are none.
    ShortSearch short_search() const;

    // What all_hits keeps while it searches a line: each caller that asks a
    // matcher at the same time as another brings one of its own.
    struct HitScratch {
        const void* engine = nullptr;     // the matcher it was last used with
        std::vector<std::uint32_t> seen;  // the stamp of the line in which a pattern was last found
        std::uint32_t stamp = 0;
        std::vector<std::uint32_t> found;
        std::vector<int> hits;
    };

    // The indexes of every kill text that hits the line, in list order, each
    // once however often it occurs; a kill text listed twice gives both of
    // its indexes. Valid until the next call on this matcher with the same
    // scratch.
    const std::vector<int>& all_hits(std::string_view line, HitScratch& scratch) const {
        return line.size() < shortest_ ? none_ : engine_all_hits(line, scratch);
    }
    // As above, with the matcher's own scratch when given none: for a caller
    // that asks alone.
    const std::vector<int>& all_hits(std::string_view line, HitScratch* scratch = nullptr) {
        return all_hits(line, scratch ? *scratch : own_);
    }

private:
    struct Engine;
    int engine_first_hit(std::string_view line) const;
    const std::vector<int>& engine_all_hits(std::string_view line, HitScratch& scratch) const;

    std::unique_ptr<Engine> engine_;
    // A line shorter than every kill text that can hit is answered here,
    // without a call: empty lines, and every line when no kill text can hit.
    std::size_t shortest_ = SIZE_MAX;
    std::vector<int> none_;
    HitScratch own_;
};

}  // namespace siftweed
