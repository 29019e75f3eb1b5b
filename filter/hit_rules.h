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

// Both rules search a line once for the two lists: one matcher holds the
// global kill texts followed by the group kill texts (when a group kill list
// is present, `group` not null), and a joint index below global_count names
// a global entry.

inline KillMatcher joint_matcher(const KillList& global, const KillList* group, CaseMode mode) {
    return group ? KillMatcher(global, *group, mode) : KillMatcher(global, mode);
}

class MessageHitRule {
public:
    MessageHitRule(const KillList& global, const KillList* group, CaseMode mode)
        : matcher_(joint_matcher(global, group, mode)), global_count_(static_cast<int>(global.entries.size())) {}

    std::optional<Hit> first_hit(std::string_view line) {
        const int k = matcher_.first_hit(line);
        if (k < 0) return std::nullopt;
        if (k < global_count_) return Hit{KillListId::global, k};
        return Hit{KillListId::group, k - global_count_};
    }

private:
    KillMatcher matcher_;
    int global_count_;
};

class LineHitRule {
public:
    LineHitRule(const KillList& global, const KillList* group)
        : matcher_(joint_matcher(global, group, CaseMode::fold_a_to_z)),
          global_count_(static_cast<int>(global.entries.size())) {}

    // Calls `on_hit(Hit)` for each kill text that gains a hit from the line;
    // true when any did, so the line is discarded.
    template <class OnHit>
    bool for_each_hit(std::string_view line, OnHit&& on_hit) {
        bool hit = false;
        bool global_taken = false;
        for (const int k : matcher_.all_hits(line)) {  // in list order: global ones first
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

private:
    KillMatcher matcher_;
    int global_count_;
};

}  // namespace siftweed
