// DOS names as values: how a name splits into drive, root flag and
// components, and which names a wildcard pattern takes.
#include "dos/dos_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_names.h"

namespace dos {
namespace {

struct ParseCase {
    const char* label;
    const char* text;
    char current_drive;
    char drive;
    bool from_root;
    std::vector<std::string> components;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.label; }

class DosNameParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(DosNameParse, SplitsIntoDriveRootAndComponents) {
    const ParseCase& c = GetParam();
    const DosName name = DosName::parse(c.text, c.current_drive);
    EXPECT_EQ(name.drive, c.drive) << c.text;
    EXPECT_EQ(name.from_root, c.from_root) << c.text;
    EXPECT_EQ(name.components, c.components) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Names, DosNameParse,
    ::testing::Values(
        ParseCase{"drive_and_root", "C:\\NEWS\\COMP.DLU", 'C', 'C', true, {"NEWS", "COMP.DLU"}},
        ParseCase{"lower_case_drive", "d:\\news", 'C', 'D', true, {"news"}},
        ParseCase{"drive_relative", "D:NEWS\\SUB", 'C', 'D', false, {"NEWS", "SUB"}},
        ParseCase{"drive_alone", "D:", 'C', 'D', false, {}},
        ParseCase{"drive_root_alone", "C:\\", 'C', 'C', true, {}},
        ParseCase{"leading_backslash_is_current_drive", "\\lw.chn", 'C', 'C', true, {"lw.chn"}},
        ParseCase{"leading_slash_is_current_drive", "/lw.chn", 'E', 'E', true, {"lw.chn"}},
        ParseCase{"relative_without_drive", "comp.dlu", 'C', 0, false, {"comp.dlu"}},
        ParseCase{"relative_path", "NEWS\\comp.dlu", 'C', 0, false, {"NEWS", "comp.dlu"}},
        ParseCase{"blanks_at_both_ends", "   C:\\NEWS\\  ", 'C', 'C', true, {"NEWS"}},
        ParseCase{"blank_before_group_name", " comp.dlu", 'C', 0, false, {"comp.dlu"}},
        ParseCase{
            "blanks_inside_kept", "C:\\my news\\a b.dlu", 'C', 'C', true, {"my news", "a b.dlu"}},
        ParseCase{"separators_in_a_row", "a\\\\b//c\\/d", 'C', 0, false, {"a", "b", "c", "d"}},
        ParseCase{
            "double_separator_before_lw_chn", "C:\\LW\\\\lw.chn", 'C', 'C', true, {"LW", "lw.chn"}},
        ParseCase{"mixed_separators", "C:/NEWS\\SUB/", 'C', 'C', true, {"NEWS", "SUB"}},
        ParseCase{"dot_dropped", ".\\a\\.\\b\\.", 'C', 0, false, {"a", "b"}},
        ParseCase{"dot_alone", ".", 'C', 0, false, {}},
        ParseCase{"dot_dot_kept", "..\\x\\..\\y", 'C', 0, false, {"..", "x", "..", "y"}},
        ParseCase{"dot_dot_at_root_kept", "C:\\..\\NEWS", 'C', 'C', true, {"..", "NEWS"}},
        ParseCase{"digit_colon_is_no_drive", "1:x", 'C', 0, false, {"1:x"}},
        ParseCase{"wildcards_are_characters", "C:\\NEWS\\*.d?u", 'C', 'C', true, {"NEWS", "*.d?u"}},
        ParseCase{"empty", "", 'C', 0, false, {}},
        ParseCase{"blanks_only", "    ", 'C', 0, false, {}}),
    [](const auto& info) { return std::string(info.param.label); });

struct MatchCase {
    const char* pattern;
    const char* name;
    bool matches;
};

std::string case_name(const MatchCase& c) {
    return testutil::spelled_name(c.pattern) + "_against_" + testutil::spelled_name(c.name);
}
void PrintTo(const MatchCase& c, std::ostream* os) { *os << case_name(c); }

class WildcardMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(WildcardMatch, MatchesWholeNameWithoutRegardToCase) {
    const MatchCase& c = GetParam();
    EXPECT_EQ(wildcard_match(c.pattern, c.name), c.matches)
        << "pattern \"" << c.pattern << "\" name \"" << c.name << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, WildcardMatch,
    ::testing::Values(
        // "*" takes any run, dots and the empty run included.
        MatchCase{"*.dlu", "comp.dlu", true}, MatchCase{"*.dlu", "a.b.dlu", true},
        MatchCase{"*.dlu", ".dlu", false}, MatchCase{"x*.dlu", "x.dlu", true},
        MatchCase{"*.dlu", "comp.dlux", false}, MatchCase{"*.dlu", "comp.dlu.bak", false},
        MatchCase{"*", "readme", true}, MatchCase{"*", "a.b", true},
        MatchCase{"a*b*c", "aXbYc", true}, MatchCase{"a*b*c", "aXbYcZ", false},
        MatchCase{"*a*a", "aaa", true}, MatchCase{"*ab", "aab", true},
        // "?" is exactly one character.
        MatchCase{"c?mp.dlu", "comp.dlu", true}, MatchCase{"c?mp.dlu", "cmp.dlu", false},
        MatchCase{"???", "abc", true}, MatchCase{"????", "abc", false}, MatchCase{"?", "a", true},
        MatchCase{"?", "ab", false}, MatchCase{"c?mp", "c.mp", true},
        // Letter case does not count, for a..z only.
        MatchCase{"*.DLU", "Comp.Dlu", true}, MatchCase{"COMP.*", "comp.dlu", true},
        MatchCase{"@*", "`x", false}, MatchCase{"[*", "{x", false},
        MatchCase{"\x84*", "\x8e", false},
        // A pattern ending in ".*" also takes names without a dot.
        MatchCase{"*.*", "readme", true}, MatchCase{"*.*", "a.b", true},
        MatchCase{"comp.*", "comp", true}, MatchCase{"comp.*", "comp.x", true},
        MatchCase{"comp.*", "compx", false}, MatchCase{"c?mp.*", "comp", true},
        MatchCase{"*.dl*", "comp", false}, MatchCase{"a?c.*", "a.c", false},
        // Hidden names never match.
        MatchCase{"*", ".profile", false}, MatchCase{"*.*", ".profile", false},
        MatchCase{".*", ".x", false}, MatchCase{"?x", ".x", false},
        // Other characters are themselves, shell and glob syntax included.
        MatchCase{"[a]*", "[a]x", true}, MatchCase{"[a]*", "ax", false},
        MatchCase{"x;touch pwned*", "x;touch pwned.txt", true},
        MatchCase{"$(x)*", "$(x).dlu", true}, MatchCase{"$(x)*", "x.dlu", false}),
    [](const auto& info) { return case_name(info.param); });

struct CaseEqualityCase {
    const char* a;
    const char* b;
    bool equal;
};

std::string case_name(const CaseEqualityCase& c) {
    return testutil::spelled_name(c.a) + "_and_" + testutil::spelled_name(c.b);
}
void PrintTo(const CaseEqualityCase& c, std::ostream* os) { *os << case_name(c); }

class EqualIgnoringCase : public ::testing::TestWithParam<CaseEqualityCase> {};

TEST_P(EqualIgnoringCase, FoldsOnlyLetters) {
    const CaseEqualityCase& c = GetParam();
    EXPECT_EQ(equal_ignoring_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

INSTANTIATE_TEST_SUITE_P(Pairs, EqualIgnoringCase,
                         ::testing::Values(CaseEqualityCase{"MSGS.001", "msgs.001", true},
                                           CaseEqualityCase{"Comp-Lan.DLU", "cOMP-lAN.dlu", true},
                                           CaseEqualityCase{"", "", true},
                                           CaseEqualityCase{"abc", "abd", false},
                                           CaseEqualityCase{"ab", "abc", false},
                                           CaseEqualityCase{"@[", "`{", false},
                                           CaseEqualityCase{"\x84", "\x8e", false}),
                         [](const auto& info) { return case_name(info.param); });

TEST(HasWildcard, StarOrQuestionMarkAnywhere) {
    EXPECT_TRUE(has_wildcard("*.dlu"));
    EXPECT_TRUE(has_wildcard("?"));
    EXPECT_TRUE(has_wildcard("C:\\NE?S\\comp.dlu"));
    EXPECT_FALSE(has_wildcard("C:\\NEWS\\comp.dlu"));
    EXPECT_FALSE(has_wildcard(""));
}

}  // namespace
}  // namespace dos
