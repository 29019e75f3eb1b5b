// The hit rules of the two filter modes, shared by every program that must
// decide as the filter does which kill text takes a message or a line.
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

enum class KillListId { global, group };

struct Hit {
    KillListId list;
    int index;  // entry of that list
};

// A message ends with the first line whose first character is ".".
inline bool ends_message(std::string_view line) { return !line.empty() && line.front() == '.'; }

class MessageHitRule {
public:
    MessageHitRule(const KillList& global, const KillList& group, bool group_present, CaseMode mode)
        : global_(global, mode), group_(group, mode), group_present_(group_present) {}

    std::optional<Hit> first_hit(std::string_view line) {
        if (const int g = global_.first_hit(line); g >= 0) return Hit{KillListId::global, g};
        if (group_present_)
            if (const int k = group_.first_hit(line); k >= 0) return Hit{KillListId::group, k};
        return std::nullopt;
    }

private:
    KillMatcher global_;
    KillMatcher group_;
    bool group_present_;
};

class LineHitRule {
public:
    LineHitRule(const KillList& global, const KillList& group, bool group_present)
        : global_(global, CaseMode::fold_a_to_z), group_(group, CaseMode::fold_a_to_z), group_present_(group_present) {}

    // Calls `on_hit(Hit)` for each kill text that gains a hit from the line;
    // true when any did, so the line is discarded.
    template <class OnHit>
    bool for_each_hit(std::string_view line, OnHit&& on_hit) {
        bool hit = false;
        if (const int g = global_.first_hit(line); g >= 0) {
            hit = true;
            on_hit(Hit{KillListId::global, g});
        }
        if (group_present_)
            group_.for_each_hit(line, [&](int k) {
                hit = true;
                on_hit(Hit{KillListId::group, k});
            });
        return hit;
    }

private:
    KillMatcher global_;
    KillMatcher group_;
    bool group_present_;
};

// The entry a hit names.
inline KillEntry& entry_of(KillList& global, KillList& group, const Hit& hit) {
    KillList& list = hit.list == KillListId::global ? global : group;
    return list.entries[static_cast<std::size_t>(hit.index)];
}

}  // namespace siftweed
