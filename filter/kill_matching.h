// Kill matching: which kill texts of a list occur in a line. A kill text hits
// a line when it is at least two characters long and occurs in the line as a
// run of consecutive characters, compared exactly or with a..z folded to
// upper case. The matcher is built once per list and case mode.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "filter/kill_lists.h"

namespace siftweed {

enum class CaseMode { exact, fold_a_to_z };

class KillMatcher {
public:
    KillMatcher() = default;
    KillMatcher(const KillList& list, CaseMode mode);

    // Index of the first kill text in list order that hits the line, or -1.
    int first_hit(std::string_view line);

    // Calls `hit(index)` for every kill text that hits the line, in list
    // order, once each however often it occurs.
    template <class OnHit>
    void for_each_hit(std::string_view line, OnHit&& hit) {
        const std::string_view subject = prepare(line);
        for (const auto& k : candidates_)
            if (occurs(subject, k.text)) hit(k.index);
    }

    bool empty() const { return candidates_.empty(); }

private:
    struct Candidate {
        std::string text;  // folded when the mode folds
        int index;
    };
    std::string_view prepare(std::string_view line);
    static bool occurs(std::string_view subject, std::string_view text);

    std::vector<Candidate> candidates_;
    CaseMode mode_ = CaseMode::exact;
    std::string folded_;  // the folded line, reused
};

}  // namespace siftweed
