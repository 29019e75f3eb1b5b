// Kill matching: the matcher and the plain check of one text against a plain
// substring search, on table cases and on random lines and lists (fixed
// seeds, small alphabets, so that hits, duplicates and near misses are
// frequent), in both case modes, for one list and for two lists joined, and
// under every search of the short texts.
#include "filter/kill_matching.h"

#include <gtest/gtest.h>

#include "filter/pair_scan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace siftweed {
// The case mode in the cases' printed parameters, found beside the type.
static void PrintTo(CaseMode mode, std::ostream* os) { *os << (mode == CaseMode::exact ? "exact" : "fold"); }

// The name of a search of the short texts, as tests print it.
static const char* search_name(ShortSearch search) {
    switch (search) {
        case ShortSearch::fastest: return "fastest";
        case ShortSearch::byte_pairs: return "byte_pairs";
        case ShortSearch::anchors: return "anchors";
        case ShortSearch::every_pair: return "every_pair";
    }
    return "?";
}
static void PrintTo(ShortSearch search, std::ostream* os) { *os << search_name(search); }
}  // namespace siftweed

namespace {

using siftweed::CaseMode;
using siftweed::KillList;
using siftweed::KillMatcher;
using siftweed::ShortSearch;
using namespace std::string_literals;

KillList list_of(const std::vector<std::string>& texts) {
    KillList list;
    for (const auto& t : texts) list.entries.push_back({t, 0, {}});
    return list;
}

std::string folded(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// What the hit rule says: the indexes, in order, of the texts of at least two
// characters that occur in the line, both folded in the folding mode.
std::vector<int> expected_hits(const std::vector<std::string>& texts, const std::string& line, CaseMode mode) {
    const bool fold = mode == CaseMode::fold_a_to_z;
    const std::string subject = fold ? folded(line) : line;
    std::vector<int> out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (texts[i].size() < 2) continue;
        const std::string text = fold ? folded(texts[i]) : texts[i];
        if (std::string_view(subject).find(text) != std::string_view::npos) out.push_back(static_cast<int>(i));
    }
    return out;
}

std::vector<int> each_hit(KillMatcher& m, const std::string& line) {
    const std::vector<int>& hits = m.all_hits(line);
    return {hits.begin(), hits.end()};
}

const char* mode_name(CaseMode mode) { return mode == CaseMode::exact ? "exact" : "fold"; }

// ---------------------------------------------------------------- table

struct TableCase {
    const char* name;
    CaseMode mode;
    std::vector<std::string> first;
    std::vector<std::string> then;  // joined after `first` when not empty
    std::string line;
    std::vector<int> hits;  // every hit; the first hit is hits[0] or -1
};

std::ostream& operator<<(std::ostream& os, const TableCase& c) { return os << c.name; }

class KillMatcherTable : public testing::TestWithParam<TableCase> {};

TEST_P(KillMatcherTable, FindsTheHitsOfTheRule) {
    const TableCase& c = GetParam();
    const KillList first = list_of(c.first);
    const KillList then = list_of(c.then);
    KillMatcher m = c.then.empty() ? KillMatcher(first, c.mode) : KillMatcher(first, then, c.mode);
    EXPECT_EQ(m.first_hit(c.line), c.hits.empty() ? -1 : c.hits.front());
    EXPECT_EQ(m.all_hits(c.line), c.hits);
    EXPECT_EQ(each_hit(m, c.line), c.hits);
}

const auto exact = CaseMode::exact;
const auto fold = CaseMode::fold_a_to_z;

INSTANTIATE_TEST_SUITE_P(
    KillMatching, KillMatcherTable,
    testing::Values(
        TableCase{"two_characters_hit", exact, {"ab"}, {}, "xaby", {0}},
        TableCase{"one_character_never_hits", exact, {"a"}, {}, "aaa", {}},
        TableCase{"empty_text_never_hits", exact, {""}, {}, "abc", {}},
        TableCase{"empty_line", fold, {"ab", "abcdef"}, {}, "", {}},
        TableCase{"three_characters", exact, {"abc"}, {}, "zabcz", {0}},
        TableCase{"text_is_the_whole_line", exact, {"abcdefgh"}, {}, "abcdefgh", {0}},
        TableCase{"text_longer_than_line", exact, {"abcdefgh"}, {}, "abcdefg", {}},
        TableCase{"at_line_start", exact, {"hello"}, {}, "hello world", {0}},
        TableCase{"at_line_end", exact, {"world"}, {}, "hello world", {0}},
        TableCase{"exact_mode_keeps_case", exact, {"abc"}, {}, "xABCx", {}},
        TableCase{"fold_mode_folds_line_and_text", fold, {"aBc"}, {}, "xAbCx", {0}},
        TableCase{"fold_mode_leaves_bytes_above_127", fold, {"\xe1\xe1"}, {}, "\xc1\xc1", {}},
        TableCase{"fold_mode_leaves_cp437_letters", fold, {"\x84x"}, {}, "\x8eX", {}},
        TableCase{"fold_mode_folds_beside_high_bytes", fold, {"\x84x"}, {}, "\x84X", {0}},
        TableCase{"at_and_backquote_differ", fold, {"@@@@@"}, {}, "`````", {}},
        TableCase{"brackets_and_braces_differ", fold, {"[[", "{{{{{"}, {}, "{{ [[[[[", {0}},
        TableCase{"blank_and_zero_byte_differ", fold, {"a b c"}, {}, "a\0b\0c"s, {}},
        TableCase{"digits_and_control_bytes_differ", fold, {"1234"}, {}, "\x11\x12\x13\x14", {}},
        TableCase{"leading_blank_is_part_of_text", exact, {" ab"}, {}, "ab ab", {0}},
        TableCase{"leading_blank_not_in_line", exact, {" ab"}, {}, "ab", {}},
        TableCase{"tabs_and_quotes", exact, {"\t\"x\""}, {}, "a\t\"x\"b", {0}},
        TableCase{"list_order_not_line_order", exact, {"zz", "aa"}, {}, "aa zz", {0, 1}},
        TableCase{"first_hit_is_lowest_index", exact, {"nope", "later", "early"}, {}, "early later", {1, 2}},
        TableCase{"occurring_twice_counts_once", exact, {"ab"}, {}, "ab ab ab", {0}},
        TableCase{"duplicates_each_count", exact, {"ab", "cd", "ab"}, {}, "xab", {0, 2}},
        TableCase{"differ_by_case_exact", exact, {"ab", "AB"}, {}, "xab", {0}},
        TableCase{"differ_by_case_fold", fold, {"ab", "AB", "Ab"}, {}, "xaB", {0, 1, 2}},
        TableCase{"short_and_long_texts", fold, {"xyzzy", "ab", "abc"}, {}, "--ABC--XYZZY", {0, 1, 2}},
        TableCase{"overlapping_texts", exact, {"aaaa", "aaab", "aab"}, {}, "aaaab", {0, 1, 2}},
        TableCase{"repeated_byte_text", exact, {"aaaaaaa"}, {}, "aaaaaa aaaaaaa", {0}},
        TableCase{"near_miss", exact, {"abcdefgh"}, {}, "abcdefgX abcdefg", {}},
        TableCase{"joined_lists_number_on", exact, {"xx"}, {"yy", "xx"}, "xx", {0, 2}},
        TableCase{"joined_second_list_only", fold, {"xx", "q"}, {"", "yy"}, "YY", {3}},
        TableCase{"joined_first_list_empty", exact, {}, {"abc"}, "abc", {0}}),
    [](const testing::TestParamInfo<TableCase>& info) { return std::string(info.param.name); });

TEST(KillMatcher, DefaultMatcherNeverHits) {
    KillMatcher m;
    EXPECT_EQ(m.first_hit("anything"), -1);
    EXPECT_TRUE(m.all_hits("anything").empty());
}

TEST(KillMatcher, LongLineHitsAtBothEndsAndInTheMiddle) {
    const KillList list = list_of({"Start", "MiddleText", "ab", "theend"});
    KillMatcher m(list, CaseMode::fold_a_to_z);
    std::string line(3 << 20, 'x');
    EXPECT_EQ(m.first_hit(line), -1);
    line.replace(0, 5, "START");
    line.replace(line.size() / 2, 10, "middletext");
    line.replace(line.size() - 6, 6, "TheEnd");
    EXPECT_EQ(m.all_hits(line), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(m.first_hit(line.substr(1)), 1);
}

TEST(KillMatcher, MatcherIsReusableAcrossLines) {
    const KillList list = list_of({"abcd", "cdef", "ef"});
    KillMatcher m(list, CaseMode::exact);
    EXPECT_EQ(m.all_hits("abcdef"), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(m.all_hits("cdef"), (std::vector<int>{1, 2}));
    EXPECT_EQ(m.all_hits("nothing"), std::vector<int>{});
    EXPECT_EQ(m.all_hits("abcd"), std::vector<int>{0});
    EXPECT_EQ(m.first_hit("xefx"), 2);
}

TEST(KillMatcher, MovedMatcherKeepsItsTexts) {
    const KillList list = list_of({"kill me"});
    KillMatcher a(list, CaseMode::fold_a_to_z);
    KillMatcher b(std::move(a));
    EXPECT_EQ(b.first_hit("please KILL ME now"), 0);
    KillMatcher c;
    c = std::move(b);
    EXPECT_EQ(c.first_hit("please kill me now"), 0);
}

// ---------------------------------------------------------------- random

// A small deterministic generator, the same on every platform.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : s_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }

private:
    std::uint64_t s_;
};

struct RandomCase {
    const char* name;
    std::string alphabet;  // bytes of lines and kill texts
    std::size_t min_text;  // kill text lengths: min_text .. max_text
    std::size_t max_text;
    std::size_t max_line;
    std::size_t max_list;  // per list
    std::uint64_t seed;
    // When not empty: half the kill texts start with it, and half the lines
    // hold it somewhere, mostly followed by something else.
    std::string opening = {};
};

std::ostream& operator<<(std::ostream& os, const RandomCase& c) { return os << c.name; }

std::string random_text(Rng& r, const std::string& alphabet, std::size_t min, std::size_t max) {
    std::string s(min + r.below(max - min + 1), ' ');
    for (char& c : s) c = alphabet[r.below(alphabet.size())];
    return s;
}

std::string flip_case(std::string s, Rng& r) {
    for (char& c : s)
        if (((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && r.below(2)) c = static_cast<char>(c ^ 0x20);
    return s;
}

// Kill texts: random ones, pieces of sample lines (so that they hit), copies
// of earlier texts, and copies that differ from an earlier one by case.
std::vector<std::string> random_list(Rng& r, const RandomCase& c, const std::vector<std::string>& samples) {
    std::vector<std::string> texts(r.below(c.max_list + 1));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        switch (r.below(5)) {
            case 0:
            case 1: texts[i] = random_text(r, c.alphabet, c.min_text, c.max_text); break;
            case 2: {
                const std::string& s = samples[r.below(samples.size())];
                const std::size_t n = std::min(s.size(), c.min_text + r.below(c.max_text - c.min_text + 1));
                texts[i] = s.substr(r.below(s.size() - n + 1), n);
                break;
            }
            default:
                texts[i] = i == 0 ? random_text(r, c.alphabet, c.min_text, c.max_text) : texts[r.below(i)];
                if (r.below(2)) texts[i] = flip_case(texts[i], r);
        }
        if (!c.opening.empty() && r.below(2)) texts[i] = flip_case(c.opening, r) + texts[i];
    }
    return texts;
}

std::string random_line(Rng& r, const RandomCase& c) {
    std::string line = random_text(r, c.alphabet, 0, c.max_line);
    if (!c.opening.empty() && r.below(2)) line.insert(r.below(line.size() + 1), flip_case(c.opening, r));
    return line;
}

using siftweed::search_name;

// Whether the processor runs the vector search a short-text search needs.
bool runs_here(ShortSearch search) {
    if (search == ShortSearch::byte_pairs) return !siftweed::pair_scanners().empty();
    if (search == ShortSearch::anchors) return !siftweed::anchor_scanners().empty();
    return true;
}

// Under every search of the short texts, forced where it is not the
// fastest: each is checked on every case.
class KillMatcherRandom : public testing::TestWithParam<std::tuple<RandomCase, CaseMode, bool, ShortSearch>> {};

TEST_P(KillMatcherRandom, AgreesWithPlainSubstringSearch) {
    const auto& [c, mode, joined, search] = GetParam();
    if (!runs_here(search)) GTEST_SKIP() << "this processor has no " << search_name(search) << " search";
    const siftweed::MatcherOptions options{search};
    Rng r(c.seed);
    int taken = 0;  // rounds whose matcher searches its short texts the way asked
    for (int round = 0; round < 40; ++round) {
        std::vector<std::string> lines(60);
        for (auto& line : lines) line = random_line(r, c);
        const std::vector<std::string> first = random_list(r, c, lines);
        const std::vector<std::string> then = joined ? random_list(r, c, lines) : std::vector<std::string>{};
        std::vector<std::string> all = first;
        all.insert(all.end(), then.begin(), then.end());
        const KillList first_list = list_of(first);
        const KillList then_list = list_of(then);
        KillMatcher m = joined ? KillMatcher(first_list, then_list, mode, options)
                               : KillMatcher(first_list, mode, options);
        taken += m.short_search() == search;
        for (const auto& line : lines) {
            const std::vector<int> expected = expected_hits(all, line, mode);
            SCOPED_TRACE("round " + std::to_string(round) + ", line \"" + line + "\"");
            ASSERT_EQ(m.first_hit(line), expected.empty() ? -1 : expected.front());
            ASSERT_EQ(m.all_hits(line), expected);
            ASSERT_EQ(each_hit(m, line), expected);
            if (joined) continue;
            // The plain check of one text, used where an answer was found elsewhere.
            for (std::size_t k = 0; k < all.size(); ++k)
                ASSERT_EQ(siftweed::text_hits(all[k], line, mode),
                          std::find(expected.begin(), expected.end(), static_cast<int>(k)) != expected.end())
                    << "text \"" << all[k] << "\"";
        }
    }
    // A forced search is used wherever the list has texts of two to five
    // bytes and, for
    // the anchors, few enough distinct ones; else every pair is looked up.
    if (search != ShortSearch::fastest && c.min_text < 6) {
        EXPECT_GT(taken, 0);
    }
}

const RandomCase random_cases[] = {
    {"two_letters", "abAB", 0, 6, 40, 12, 1},
    {"letters_and_blank", "abcABC ", 0, 9, 80, 30, 2},
    {"short_texts_only", "abxAB", 0, 3, 30, 10, 3},
    {"long_texts_only", "abcAB ", 12, 20, 120, 20, 4},
    {"four_and_more", "abAB", 4, 7, 60, 25, 5},
    {"high_bytes_and_case_bit_pairs", "aA\xe1\xc1\x84\xa4@`[{ \t\"", 0, 8, 60, 25, 6},
    {"zero_and_control_bytes", "aA \0\x01\x11!"s, 0, 6, 50, 20, 7},
    {"many_texts", "abcdeABCDE ", 2, 12, 200, 400, 8},
    // Kill texts behind one shared opening, and lines holding it.
    {"shared_opening", "abcAB", 0, 6, 150, 60, 9, "news.org/system/"},
    {"shared_short_opening", "xyXY ", 1, 4, 120, 40, 10, "Re: "},
    // Few distinct windows, each filed by many texts.
    {"shared_windows", "ab ", 5, 14, 200, 300, 11},
    // Two and three characters in long lines: whole blocks of bytes are
    // searched for the texts' first bytes, with few and with many of them.
    {"short_texts_long_lines", "abxyzAB$! ", 0, 3, 300, 12, 12},
    {"many_short_texts_long_lines", "abcdefghijklmnopqrstuvwxyzAB$!#~@", 2, 3, 300, 80, 13},
    {"short_and_long_texts", "abcdABCD ", 2, 30, 300, 50, 14},
    // Only texts of six bytes or more: windows of up to eight bytes, looked
    // up in lines of every length, also shorter than a loaded word.
    {"long_phrases", "abcdeABC ", 9, 24, 200, 60, 16},
    {"wide_windows_short_lines", "abAB ", 8, 12, 20, 30, 17},
    {"wide_windows_many_texts", "abcdefgh ", 6, 16, 120, 500, 18},
    {"wide_windows_shared_opening", "abcAB", 6, 10, 150, 200, 19, "news.example.org/system/"},
    {"wide_windows_high_and_zero_bytes", "aA \0\x84\xe1\xc1\xff"s, 6, 14, 80, 40, 20},
    // More distinct first byte pairs of short texts than the vector search
    // has groups for, in lines shorter and longer than its blocks.
    {"many_short_pairs_short_lines", "abcdefghijklmnopqrstuvwxyzAB$!#~@", 2, 3, 40, 80, 21},
};

INSTANTIATE_TEST_SUITE_P(
    KillMatching, KillMatcherRandom,
    testing::Combine(testing::ValuesIn(random_cases), testing::Values(CaseMode::exact, CaseMode::fold_a_to_z),
                     testing::Bool(),
                     testing::Values(ShortSearch::fastest, ShortSearch::byte_pairs, ShortSearch::anchors,
                                     ShortSearch::every_pair)),
    [](const testing::TestParamInfo<KillMatcherRandom::ParamType>& info) {
        return std::string(std::get<0>(info.param).name) + "_" + mode_name(std::get<1>(info.param)) +
               (std::get<2>(info.param) ? "_two_lists_" : "_one_list_") + search_name(std::get<3>(info.param));
    });

// A short text is looked for through the pair of its bytes least likely in
// text, which need not be its first two: a line that opens with that pair
// holds only part of the text, whatever the bytes before the line are. Each
// line is a view into a buffer that holds the rest of the text before it.
struct PairAtStartCase {
    const char* name;
    CaseMode mode;
    std::string text;
    std::string before;  // the bytes in the buffer before the line
    std::string line;
};

std::ostream& operator<<(std::ostream& os, const PairAtStartCase& c) { return os << c.name; }

class KillMatcherPairAtLineStart : public testing::TestWithParam<std::tuple<PairAtStartCase, ShortSearch>> {};

TEST_P(KillMatcherPairAtLineStart, TextBeginningBeforeTheLineDoesNotHit) {
    const auto& [c, search] = GetParam();
    if (!runs_here(search)) GTEST_SKIP() << "this processor has no " << search_name(search) << " search";
    const KillList list = list_of({c.text});
    KillMatcher m(list, c.mode, {search});
    const std::string held = c.before + c.line;
    const std::string_view line = std::string_view(held).substr(c.before.size());
    EXPECT_EQ(m.first_hit(line), -1);
    EXPECT_EQ(m.all_hits(line), std::vector<int>{});
    // The whole text, at the line's start, hits.
    EXPECT_EQ(m.first_hit(held), 0);
}

const PairAtStartCase pair_at_start_cases[] = {
    {"capitals_after_a_letter", CaseMode::exact, "eQZ", "e", "QZ"},
    {"colon_pair_of_a_subject_word", CaseMode::fold_a_to_z, "OT:", "o", "T: later"},
    {"pair_at_the_end_of_five_bytes", CaseMode::exact, "eeeQZ", "eee", "QZ and more"},
    {"pair_in_the_middle", CaseMode::fold_a_to_z, "e#Ze", "e", "#Ze"},
};

INSTANTIATE_TEST_SUITE_P(
    KillMatching, KillMatcherPairAtLineStart,
    testing::Combine(testing::ValuesIn(pair_at_start_cases),
                     testing::Values(ShortSearch::fastest, ShortSearch::byte_pairs, ShortSearch::anchors,
                                     ShortSearch::every_pair)),
    [](const testing::TestParamInfo<KillMatcherPairAtLineStart::ParamType>& info) {
        return std::string(std::get<0>(info.param).name) + "_" + search_name(std::get<1>(info.param));
    });

// ---------------------------------------------------------------- every place

// Kill texts of a few lengths, each put at every place of lines of every
// length from the text's own up to several times eight windows of the
// largest step: the windows near a line's end are looked up however the
// line's length falls against the width and step chosen. Each line is held
// in a buffer of exactly its length, so that a read past its end is caught
// by the address sanitizer.
struct PlaceCase {
    const char* name;
    std::vector<std::size_t> lengths;  // one kill text of each length
};

std::ostream& operator<<(std::ostream& os, const PlaceCase& c) { return os << c.name; }

class KillMatcherEveryPlace : public testing::TestWithParam<std::tuple<PlaceCase, CaseMode>> {};

TEST_P(KillMatcherEveryPlace, FindsATextAtEveryPlaceOfEveryLine) {
    const auto& [c, mode] = GetParam();
    Rng r(c.lengths.front() * 31 + c.lengths.size());
    std::vector<std::string> texts;
    for (const std::size_t n : c.lengths) texts.push_back(random_text(r, "abcdefghijklmnopqrstuvwxyz", n, n));
    const KillList list = list_of(texts);
    KillMatcher m(list, mode);
    constexpr std::size_t longest_line = 8 * 8 * 2 + 20;
    for (std::size_t t = 0; t < texts.size(); ++t) {
        const std::string text = mode == CaseMode::fold_a_to_z ? flip_case(texts[t], r) : texts[t];
        for (std::size_t n = text.size(); n <= longest_line; ++n) {
            const auto held = std::make_unique<char[]>(n);
            for (std::size_t at = 0; at + text.size() <= n; ++at) {
                std::string line = random_text(r, "0123456789 .,-", n, n);
                line.replace(at, text.size(), text);
                // A second text at the line's end, where it fits.
                const std::string& other = texts[(t + 1) % texts.size()];
                if (at % 2 == 1 && at >= other.size()) line.replace(n - other.size(), other.size(), other);
                std::memcpy(held.get(), line.data(), n);
                const std::string_view view(held.get(), n);
                const std::vector<int> expected = expected_hits(texts, line, mode);
                SCOPED_TRACE("line \"" + line + "\"");
                ASSERT_EQ(m.first_hit(view), expected.empty() ? -1 : expected.front());
                ASSERT_EQ(m.all_hits(view), expected);
            }
        }
    }
}

const PlaceCase place_cases[] = {
    // One length each: the longest of the short texts, found by the search
    // of their first bytes; windows of the long ones narrow at a small step,
    // of the widest at the largest step, and in between.
    {"length_4", {4}},
    {"length_5", {5}},
    {"length_6", {6}},
    {"length_7", {7}},
    {"length_9", {9}},
    {"length_12", {12}},
    {"length_15", {15}},
    {"length_16", {16}},
    // The shortest long text sets the step for all of them.
    {"lengths_6_11_16", {6, 11, 16}},
    {"lengths_5_11_16", {5, 11, 16}},
    {"lengths_8_8_13", {8, 8, 13}},
    // Short texts beside a long one: the byte-pair search as well.
    {"lengths_2_3_10", {2, 3, 10}},
};

INSTANTIATE_TEST_SUITE_P(
    KillMatching, KillMatcherEveryPlace,
    testing::Combine(testing::ValuesIn(place_cases), testing::Values(CaseMode::exact, CaseMode::fold_a_to_z)),
    [](const testing::TestParamInfo<KillMatcherEveryPlace::ParamType>& info) {
        return std::string(std::get<0>(info.param).name) + "_" + mode_name(std::get<1>(info.param));
    });

// The matcher of `texts`, in both case modes, finds in every line what a
// plain substring search finds.
void expect_plain_search_hits(const std::vector<std::string>& texts, const std::vector<std::string>& lines,
                              siftweed::MatcherOptions options = {}) {
    const KillList list = list_of(texts);
    for (const CaseMode mode : {CaseMode::exact, CaseMode::fold_a_to_z}) {
        KillMatcher m(list, mode, options);
        for (const auto& line : lines) {
            const std::vector<int> expected = expected_hits(texts, line, mode);
            SCOPED_TRACE(std::string(mode_name(mode)) + ", line \"" + line + "\"");
            ASSERT_EQ(m.first_hit(line), expected.empty() ? -1 : expected.front());
            ASSERT_EQ(m.all_hits(line), expected);
        }
    }
}

// A list of 100 000 texts, as large lists are built: pieces of the lines
// beside random texts, many of them sharing an opening.
TEST(KillMatcher, HundredThousandTextsAgreeWithPlainSubstringSearch) {
    const RandomCase c{"large", "abcdefgABC ./", 2, 14, 300, 100000, 15, "www.tem/"};
    Rng r(c.seed);
    std::vector<std::string> lines(50);
    for (auto& line : lines) line = random_line(r, c);
    std::vector<std::string> texts;
    while (texts.size() < c.max_list) {
        for (const std::string& t : random_list(r, c, lines)) texts.push_back(t);
    }
    expect_plain_search_hits(texts, lines);
}

// Kill texts with more windows than a pattern's windows are chosen among
// (tens of thousands of bytes), beside short ones: every window of a long
// text still counts towards how common its key is, and the long texts hit
// wherever the line holds them whole.
TEST(KillMatcher, TextsOfTensOfThousandsOfBytesAgreeWithPlainSubstringSearch) {
    Rng r(41);
    const std::string huge = random_text(r, "abcdefghijAB", 40000, 40000);
    const std::vector<std::string> texts = {huge, huge.substr(5000, 34000), "zzzz", "needle", huge.substr(100, 9)};
    const std::vector<std::string> lines = {
        huge,
        "x" + flip_case(huge, r) + "y",
        huge.substr(0, huge.size() - 1),
        huge.substr(1),
        "needle " + huge.substr(4999, 34002),
        huge.substr(5001, 33999) + "zzzz",
        "no hit here",
    };
    expect_plain_search_hits(texts, lines);
}

// Lists of phrases as users collect them: two or three words of a
// vocabulary, some behind a shared opening, a few texts of two or three
// characters; lines of the same words, some holding a phrase. Large enough
// that the windows are chosen on a sample of the list.
TEST(KillMatcher, PhraseListsAgreeWithPlainSubstringSearch) {
    Rng r(31);
    std::vector<std::string> words(3000);
    for (auto& w : words) w = random_text(r, "etaoinshrdlucmETAOIN\x84", 1, 9);
    auto phrase = [&] {
        static const char* const openings[] = {"Re: ", "Buy ", "$$$ ", "Make money "};
        std::string t = r.below(3) == 0 ? openings[r.below(4)] : "";
        const std::size_t n = 2 + r.below(2);
        for (std::size_t k = 0; k < n; ++k) t += (k ? " " : "") + words[r.below(words.size())];
        return t;
    };
    std::vector<std::string> texts;
    for (int i = 0; i < 6000; ++i) {
        std::string t = r.below(60) == 0 ? random_text(r, "zqx$!#", 2, 3) : phrase();
        texts.push_back(t.size() < 9 ? t + " " + words[r.below(words.size())] + "s" : t);
    }
    std::vector<std::string> lines(600);
    for (auto& line : lines) {
        while (line.size() < r.below(180)) line += words[r.below(words.size())] + (r.below(10) ? " " : ",");
        // Phrases at the line's end too, where the last windows lie.
        const std::size_t at = r.below(2) ? line.size() : r.below(line.size() + 1);
        if (r.below(2) == 0) line.insert(at, flip_case(texts[r.below(texts.size())], r));
    }
    expect_plain_search_hits(texts, lines);
}

// ---------------------------------------------------------------- news

// News as readers get it and kill lists as users write them: short subject
// words ("$$$", "WTB", "FS:", "[OT]") and other texts of two to five bytes,
// posters' addresses, Message-IDs and phrases, in one list; lines of
// headers, attributions, quotes, signatures and text of 0 to 1000 bytes,
// some holding a kill text with its letters' case changed.
class NewsWriter {
public:
    explicit NewsWriter(std::uint64_t seed) : r_(seed) {
        for (auto& w : words_) w = random_text(r_, "etaoinshrdlucmfwypvbgk", 1, 9);
        for (std::size_t i = 0; i < 300; ++i) addresses_.push_back(address(i));
        for (std::size_t i = 0; i < 300; ++i) ids_.push_back(message_id(i));
    }

    std::string address(std::size_t i) {
        return words_[r_.below(200)] + std::to_string(i % 50) + "@" + words_[r_.below(40)] + ".site" +
               std::to_string(i / 50) + (r_.below(2) ? ".com" : ".de");
    }
    std::string message_id(std::size_t i) {
        return "<" + random_text(r_, "0123456789abcdef", 8, 8) + "." + std::to_string(i) + "@" +
               words_[r_.below(40)] + ".site" + std::to_string(i % 7) + ".net>";
    }
    std::string phrase(std::size_t n) {
        std::string s;
        for (std::size_t k = 0; k < n; ++k) s += (k ? " " : "") + words_[r_.below(r_.below(2) ? 60 : words_.size())];
        return s;
    }

    // A kill list of `n` texts, about a third of them in the news.
    std::vector<std::string> list(std::size_t n) {
        static const char* const shorts[] = {"$$$", "WTB", "FS:", "[OT]", "OT:", "A+++", "!!!", "Re", "e:", "-- "};
        std::vector<std::string> texts;
        while (texts.size() < n) {
            const std::size_t i = texts.size();
            switch (r_.below(i < 10 ? 4 : 9)) {
                case 0: texts.push_back(r_.below(2) ? shorts[r_.below(10)] : random_text(r_, "XQZ#$!:[]OT", 2, 5)); break;
                case 1: case 4: texts.push_back(r_.below(3) ? addresses_[r_.below(addresses_.size())] : address(1000 + i)); break;
                case 2: case 5: texts.push_back(r_.below(3) ? ids_[r_.below(ids_.size())] : message_id(1000 + i)); break;
                case 3: case 6: texts.push_back(phrase(2 + r_.below(3))); break;
                case 7: texts.push_back("Subject: " + phrase(1 + r_.below(2))); break;
                default: texts.push_back(words_[r_.below(words_.size())] + "ing"); break;
            }
        }
        return texts;
    }

    // A message's lines, some holding one of `texts`.
    void message(std::vector<std::string>& lines, const std::vector<std::string>& texts) {
        const std::string& by = addresses_[r_.below(addresses_.size())];
        const bool reply = r_.below(2) == 0;
        const std::size_t start = lines.size();
        lines.push_back("From: " + words_[r_.below(60)] + " <" + by + ">");
        lines.push_back("Newsgroups: comp." + words_[r_.below(60)] + "," + "alt." + words_[r_.below(60)]);
        lines.push_back("Subject: " + std::string(reply ? "Re: " : "") + (r_.below(5) ? "" : "[OT] ") + phrase(3));
        lines.push_back("Date: Sun, 03 Jan 1999 08:12:37 GMT");
        lines.push_back("Message-ID: " + ids_[r_.below(ids_.size())]);
        if (reply) lines.push_back("References: " + ids_[r_.below(ids_.size())] + " " + ids_[r_.below(ids_.size())]);
        lines.push_back("");
        if (reply) {
            lines.push_back("In article " + ids_[r_.below(ids_.size())] + ", " + by + " wrote:");
            lines.push_back("> " + phrase(6 + r_.below(6)));
            lines.push_back("> > " + phrase(4 + r_.below(6)));
        }
        for (std::size_t k = r_.below(6); k > 0; --k) lines.push_back(r_.below(8) ? phrase(4 + r_.below(9)) : "");
        if (r_.below(20) == 0) lines.push_back(phrase(100 + r_.below(80)).substr(0, 1000));
        if (r_.below(10) < 3) {
            lines.push_back("-- ");
            lines.push_back(by + "  $$$ " + phrase(2));
        }
        lines.push_back(".");
        for (std::size_t k = start; k < lines.size(); ++k) {
            if (r_.below(6) != 0 || texts.empty()) continue;
            const std::string& t = texts[r_.below(texts.size())];
            lines[k].insert(r_.below(lines[k].size() + 1), flip_case(t, r_));
        }
    }

private:
    Rng r_;
    std::vector<std::string> words_ = std::vector<std::string>(2000);
    std::vector<std::string> addresses_;
    std::vector<std::string> ids_;
};

class KillMatcherNews : public testing::TestWithParam<std::tuple<std::size_t, ShortSearch>> {};

TEST_P(KillMatcherNews, AgreesWithPlainSubstringSearch) {
    const auto& [texts, search] = GetParam();
    if (!runs_here(search)) GTEST_SKIP() << "this processor has no " << search_name(search) << " search";
    NewsWriter news(texts * 7 + 1);
    const std::vector<std::string> list = news.list(texts);
    std::vector<std::string> lines;
    while (lines.size() < 1500) news.message(lines, list);
    expect_plain_search_hits(list, lines, {search});
}

INSTANTIATE_TEST_SUITE_P(
    KillMatching, KillMatcherNews,
    testing::Combine(testing::Values<std::size_t>(10, 200, 4000),
                     testing::Values(ShortSearch::fastest, ShortSearch::byte_pairs, ShortSearch::anchors,
                                     ShortSearch::every_pair)),
    [](const testing::TestParamInfo<KillMatcherNews::ParamType>& info) {
        return std::to_string(std::get<0>(info.param)) + "_texts_" + search_name(std::get<1>(info.param));
    });

// A line longer than the pieces it is searched in (a mebibyte each), with
// texts at the ends of pieces, across their borders and beyond: once a text
// is found, only those listed before it are searched for further on, and
// the first in list order wins wherever in the line it is.
TEST(KillMatcher, LineOfSeveralMebibytesGivesTheFirstTextInListOrder) {
    constexpr std::size_t piece = std::size_t(1) << 20;
    const std::vector<std::string> texts = {"$$$", "first phrase", "WTB", "someone@site.example", "zz"};
    const KillList list = list_of(texts);
    struct Place {
        std::size_t at;
        int text;
    };
    const std::vector<std::vector<Place>> cases = {
        {{10, 4}, {piece - 1, 3}, {2 * piece + 5, 0}},   // found at the start, better ones later
        {{piece - 6, 1}, {3 * piece - 1, 0}},           // across two borders
        {{0, 2}, {piece + 40, 4}, {2 * piece - 3, 1}},  // a later text found after a better one
        {{3 * piece + 100, 3}},                         // only in the last piece
        {{piece - 2, 0}},
    };
    Rng r(5);
    std::string line(3 * piece + 200, ' ');
    for (char& c : line) c = "abcdefgh ,."[r.below(11)];
    for (const auto& places : cases) {
        std::string l = line;
        for (const Place& p : places) l.replace(p.at, texts[p.text].size(), flip_case(texts[p.text], r));
        const std::vector<int> expected = expected_hits(texts, l, CaseMode::fold_a_to_z);
        for (const ShortSearch search : {ShortSearch::fastest, ShortSearch::every_pair}) {
            const KillMatcher m(list, CaseMode::fold_a_to_z, {search});
            EXPECT_EQ(m.first_hit(l), expected.empty() ? -1 : expected.front()) << "text at " << places.front().at;
        }
    }
}

}  // namespace
