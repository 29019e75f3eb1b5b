// The hit rules against what they say, on random lists and lines, both for
// a small group file (the run's global matcher and a group matcher) and for
// a large one (one matcher of both lists).
#include "filter/hit_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using siftweed::CaseMode;
using siftweed::Hit;
using siftweed::KillList;
using siftweed::KillListId;

std::string folded(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

bool hits(const std::string& text, const std::string& line, bool fold) {
    return text.size() >= 2 && (fold ? folded(line) : line).find(fold ? folded(text) : text) != std::string::npos;
}

std::vector<int> hitting(const KillList& list, const std::string& line, bool fold) {
    std::vector<int> out;
    for (std::size_t i = 0; i < list.entries.size(); ++i)
        if (hits(list.entries[i].text, line, fold)) out.push_back(static_cast<int>(i));
    return out;
}

std::string random_text(std::mt19937& r, std::size_t max) {
    static const std::string alphabet = "abcAB ";
    std::string s(r() % (max + 1), ' ');
    for (char& c : s) c = alphabet[r() % alphabet.size()];
    return s;
}

KillList random_list(std::mt19937& r, std::size_t max_entries) {
    KillList list;
    const std::size_t n = r() % (max_entries + 1);
    for (std::size_t i = 0; i < n; ++i) list.entries.push_back({random_text(r, 6), 0, {}});
    return list;
}

bool operator==(const Hit& a, const Hit& b) { return a.list == b.list && a.index == b.index; }

class HitRules : public testing::TestWithParam<std::int64_t> {};

TEST_P(HitRules, TakeTheKillTextsTheRuleNames) {
    const std::int64_t bytes = GetParam();
    std::mt19937 r(29);
    for (int round = 0; round < 200; ++round) {
        const KillList global = random_list(r, 8);
        const KillList group = random_list(r, 8);
        const bool present = r() % 4 != 0;
        const bool fold = r() % 2;
        siftweed::GlobalMatchers matchers;
        const CaseMode mode = fold ? CaseMode::fold_a_to_z : CaseMode::exact;
        siftweed::MessageHitRule message(matchers, global, present ? &group : nullptr, mode, bytes);
        siftweed::LineHitRule line_rule(matchers, global, present ? &group : nullptr, bytes);
        for (int k = 0; k < 20; ++k) {
            const std::string line = random_text(r, 40);
            SCOPED_TRACE("round " + std::to_string(round) + ", line \"" + line + "\"");
            // Message mode: the first global kill text, else the first group one.
            std::optional<Hit> first;
            if (const auto g = hitting(global, line, fold); !g.empty())
                first = Hit{KillListId::global, g.front()};
            else if (const auto h = hitting(group, line, fold); present && !h.empty())
                first = Hit{KillListId::group, h.front()};
            Hit got{};
            ASSERT_EQ(message.first_hit(line, got), first.has_value());
            if (first) {
                ASSERT_TRUE(got == *first);
            }
            // Line mode: the first global kill text and every group one, folded.
            std::vector<Hit> expected;
            if (const auto g = hitting(global, line, true); !g.empty()) expected.push_back({KillListId::global, g.front()});
            if (present) {
                for (const int i : hitting(group, line, true)) expected.push_back({KillListId::group, i});
            }
            std::vector<Hit> taken;
            const bool killed = line_rule.for_each_hit(line, [&](const Hit& h) { taken.push_back(h); });
            ASSERT_EQ(killed, !expected.empty());
            ASSERT_EQ(taken.size(), expected.size());
            for (std::size_t i = 0; i < taken.size(); ++i) ASSERT_TRUE(taken[i] == expected[i]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SmallAndLargeGroupFiles, HitRules,
                         testing::Values(std::int64_t{0}, std::numeric_limits<std::int64_t>::max()),
                         [](const testing::TestParamInfo<std::int64_t>& info) {
                             return info.param == 0 ? std::string("small_file") : std::string("large_file");
                         });

}  // namespace
