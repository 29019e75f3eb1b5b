// The hit rules of the two filter modes: which kill texts take a line.
//
// Message mode: a line is tested against the global kill list and then, when
// no global kill text hits and a group kill list is present, against the
// group kill list; the first kill text in list order that hits takes it.
// Letters a..z are folded only under -CASE.
//
// Line mode: a..z are always folded; the first global kill text that hits
// and every group kill text that hits each gain one hit.
#pragma once
#include <optional>
#include <string_view>

#include "filter/kill_lists.h"
#include "filter/kill_matching.h"

namespace siftweed {

// A message ends with the first line whose first character is ".".
inline bool ends_message(std::string_view line) { return !line.empty() && line.front() == '.'; }

// The matchers of the global kill list, one per case mode, each built when
// first asked for and then kept: the global list is the same for every
// group of a run, and building its matcher costs more than filtering a small
// group file. The list's texts must not change while this is used; forget()
// drops the matchers.
class GlobalMatchers {
public:
    KillMatcher& of(const KillList& global, CaseMode mode) {
        std::optional<KillMatcher>& m = mode == CaseMode::exact ? exact_ : folded_;
        if (!m) m.emplace(global, mode);
        return *m;
    }
    void forget() {
        exact_.reset();
        folded_.reset();
    }

private:
    std::optional<KillMatcher> exact_;
    std::optional<KillMatcher> folded_;
};

// Both rules search a line with the global matcher, then, when a group kill
// list is present and can hit, with a matcher of the group kill texts alone.
class TwoListMatch {
public:
    TwoListMatch(KillMatcher& global, const KillList* group, CaseMode mode) : global_(global) {
        if (group && can_hit(*group)) group_.emplace(*group, mode);
    }

private:
    // Kill texts shorter than two characters never hit.
    static bool can_hit(const KillList& list) {
        for (const KillEntry& e : list.entries)
            if (e.text.size() >= 2) return true;
        return false;
    }

protected:
    KillMatcher& global_;
    std::optional<KillMatcher> group_;
};

class MessageHitRule : TwoListMatch {
public:
    MessageHitRule(KillMatcher& global, const KillList* group, CaseMode mode) : TwoListMatch(global, group, mode) {}

    std::optional<Hit> first_hit(std::string_view line) {
        if (const int k = global_.first_hit(line); k >= 0) return Hit{KillListId::global, k};
        if (!group_) return std::nullopt;
        if (const int k = group_->first_hit(line); k >= 0) return Hit{KillListId::group, k};
        return std::nullopt;
    }
};

class LineHitRule : TwoListMatch {
public:
    LineHitRule(KillMatcher& global, const KillList* group) : TwoListMatch(global, group, CaseMode::fold_a_to_z) {}

    // Calls `on_hit(Hit)` for each kill text that gains a hit from the line
    // (the first global one, then every group one, in list order); true when
    // any did, so the line is discarded.
    template <class OnHit>
    bool for_each_hit(std::string_view line, OnHit&& on_hit) {
        bool hit = false;
        if (const int k = global_.first_hit(line); k >= 0) {
            on_hit(Hit{KillListId::global, k});
            hit = true;
        }
        if (group_) {
            for (const int k : group_->all_hits(line)) {
                on_hit(Hit{KillListId::group, k});
                hit = true;
            }
        }
        return hit;
    }
};

}  // namespace siftweed
