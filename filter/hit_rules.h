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
#include <cstdint>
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

// The matchers a rule searches a line with. Usually the global matcher of
// the run, then, when a group kill list is present and can hit, a matcher of
// the group kill texts alone. For a group file large enough that searching
// every line twice costs more than building a matcher, one matcher of both
// lists instead: the global texts followed by the group texts, so that a
// joint index below global_count names a global entry.
class TwoListMatch {
protected:
    TwoListMatch(GlobalMatchers& matchers, const KillList& global, const KillList* group, CaseMode mode,
                 std::int64_t bytes)
        : global_count_(static_cast<int>(global.entries.size())) {
        const bool group_hits = group && can_hit(*group);
        if (group_hits && bytes / bytes_per_global_text > global_count_) {
            joint_.emplace(global, *group, mode);
            return;
        }
        global_ = &matchers.of(global, mode);
        if (group_hits) group_.emplace(*group, mode);
    }

protected:
    KillMatcher* global_ = nullptr;     // with group_, unless joint_
    std::optional<KillMatcher> group_;
    std::optional<KillMatcher> joint_;
    int global_count_;

private:
    // Building a matcher costs about as much as searching this many bytes
    // once more per global kill text.
    static constexpr std::int64_t bytes_per_global_text = 2048;

    // Kill texts shorter than two characters never hit.
    static bool can_hit(const KillList& list) {
        for (const KillEntry& e : list.entries)
            if (e.text.size() >= 2) return true;
        return false;
    }
};

class MessageHitRule : public TwoListMatch {
public:
    // `bytes`: about how many bytes the rule will be asked about.
    MessageHitRule(GlobalMatchers& matchers, const KillList& global, const KillList* group, CaseMode mode,
                   std::int64_t bytes)
        : TwoListMatch(matchers, global, group, mode, bytes) {}

    // The first kill text that takes the line, in `hit`; false when none
    // does. (Asked of every line: a result through std::optional cost a
    // stalled reload of its flag on each.)
    bool first_hit(std::string_view line, Hit& hit) {
        if (joint_) {
            const int k = joint_->first_hit(line);
            if (k < 0) return false;
            hit = k < global_count_ ? Hit{KillListId::global, k} : Hit{KillListId::group, k - global_count_};
            return true;
        }
        if (const int k = global_->first_hit(line); k >= 0) {
            hit = {KillListId::global, k};
            return true;
        }
        if (!group_) return false;
        if (const int k = group_->first_hit(line); k >= 0) {
            hit = {KillListId::group, k};
            return true;
        }
        return false;
    }
};

class LineHitRule : public TwoListMatch {
public:
    // `bytes`: about how many bytes the rule will be asked about.
    LineHitRule(GlobalMatchers& matchers, const KillList& global, const KillList* group, std::int64_t bytes)
        : TwoListMatch(matchers, global, group, CaseMode::fold_a_to_z, bytes) {}

    // Calls `on_hit(Hit)` for each kill text that gains a hit from the line
    // (the first global one, then every group one, in list order); true when
    // any did, so the line is discarded. `scratch`, when given, is what the
    // search keeps meanwhile (kill_matching.h).
    template <class OnHit>
    bool for_each_hit(std::string_view line, OnHit&& on_hit, KillMatcher::HitScratch* scratch = nullptr) {
        bool hit = false;
        if (joint_) {
            bool global_taken = false;
            for (const int k : joint_->all_hits(line, scratch)) {  // in list order: global ones first
                if (k < global_count_) {
                    if (global_taken) continue;  // only the first global kill text gains a hit
                    global_taken = true;
                    on_hit(Hit{KillListId::global, k});
                } else {
                    on_hit(Hit{KillListId::group, k - global_count_});
                }
                hit = true;
            }
            return hit;
        }
        if (const int k = global_->first_hit(line); k >= 0) {
            on_hit(Hit{KillListId::global, k});
            hit = true;
        }
        if (group_) {
            for (const int k : group_->all_hits(line, scratch)) {
                on_hit(Hit{KillListId::group, k});
                hit = true;
            }
        }
        return hit;
    }
};

}  // namespace siftweed
