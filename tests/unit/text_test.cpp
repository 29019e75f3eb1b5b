// Text operations: search, leftmost bytes and substring, trimming, letter
// case, and the error 5 of each out-of-range argument.
#include "dos/text.h"

#include <gtest/gtest.h>

#include "raised.h"

#include <functional>
#include <ostream>
#include <string>

#include "errors/error.h"

namespace {

using namespace std::string_literals;


// Pins down the text operations on plain bytes, with positions counted from 1. Each operation has
// a table of cases run through one parameterised body, and the case's name serves both as the
// test's name, through this helper, and in failure messages. The tables draw one line throughout:
// a start or length too large for the text gives a shortened or empty result, or 0 for a search,
// while a start below 1 or a negative count raises an error. The last table gathers those errors.
template <class Case>
std::string case_name(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// ---------------------------------------------------------------- search

struct InstrCase {
    const char* name;
    // Counted from 1; the search considers matches that begin here or later.
    long start;
    std::string text;
    std::string sought;
    // Counted from the beginning of the text, not from start; 0 means not found.
    long expected;
};

std::ostream& operator<<(std::ostream& os, const InstrCase& c) { return os << c.name; }

class Instr : public testing::TestWithParam<InstrCase> {};

TEST_P(Instr, FindsFirstOccurrenceAtOrAfterStart) {
    const InstrCase& c = GetParam();
    EXPECT_EQ(dos::instr(c.start, c.text, c.sought), c.expected);
}

// Searching "abcabc" from 2 gives 4, the place in the whole text. In "aaab" the try at 1 fails on
// its third byte, and the match at 2 overlaps it, so a search may not skip the bytes it has
// compared. An empty sought text is found at start itself as long as start lies within the text: 3
// in "abc" gives 3, 4 gives 0, and an empty text always gives 0. The s suffix keeps the 0 byte,
// where a plain literal would end.
INSTANTIATE_TEST_SUITE_P(
    Text, Instr,
    testing::Values(
        InstrCase{"last_byte", 1, "abc", "c", 3},
        InstrCase{"first_byte", 1, "abc", "a", 1},
        InstrCase{"whole_text", 1, "abc", "abc", 1},
        InstrCase{"longer_than_text", 1, "ab", "abc", 0},
        InstrCase{"absent", 1, "abc", "d", 0},
        InstrCase{"case_matters", 1, "abc", "B", 0},
        InstrCase{"second_occurrence_from_start", 2, "abcabc", "abc", 4},
        InstrCase{"start_on_the_match", 4, "abcabc", "abc", 4},
        InstrCase{"start_past_last_match", 5, "abcabc", "abc", 0},
        InstrCase{"overlapping", 1, "aaab", "aab", 2},
        InstrCase{"blanks_count", 1, "a  b", " b", 3},
        InstrCase{"high_bytes", 1, "\xdb\xdc\xdf", "\xdf", 3},
        InstrCase{"zero_byte", 1, "a\0b"s, "\0"s, 2},
        InstrCase{"start_beyond_end", 4, "abc", "c", 0},
        InstrCase{"empty_sought_from_1", 1, "abc", "", 1},
        InstrCase{"empty_sought_at_last_byte", 3, "abc", "", 3},
        InstrCase{"empty_sought_beyond_end", 4, "abc", "", 0},
        InstrCase{"within_empty", 1, "", "a", 0},
        InstrCase{"empty_within_empty", 1, "", "", 0}),
    case_name<InstrCase>);

// ---------------------------------------------------------------- left

struct LeftCase {
    const char* name;
    std::string text;
    // May exceed the length of the text, which then comes back whole: 99 of "abcd" is "abcd".
    long n;
    std::string left;
};

std::ostream& operator<<(std::ostream& os, const LeftCase& c) { return os << c.name; }

class Left : public testing::TestWithParam<LeftCase> {};

TEST_P(Left, TakesBytesFromTheStart) {
    const LeftCase& c = GetParam();
    EXPECT_EQ(dos::left(c.text, c.n), c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Text, Left,
    testing::Values(
        LeftCase{"none", "abcd", 0, ""},
        LeftCase{"one", "abcd", 1, "a"},
        LeftCase{"some", "abcd", 3, "abc"},
        LeftCase{"exactly_all", "abcd", 4, "abcd"},
        LeftCase{"more_than_all", "abcd", 99, "abcd"},
        LeftCase{"of_empty", "", 2, ""},
        LeftCase{"blanks_kept", " ab ", 2, " a"}),
    case_name<LeftCase>);

// ---------------------------------------------------------------- substring

struct MidCase {
    const char* name;
    std::string text;
    long start;
    long length;  // -1: to the end
    std::string expected;
};

std::ostream& operator<<(std::ostream& os, const MidCase& c) { return os << c.name; }

class Mid : public testing::TestWithParam<MidCase> {};

TEST_P(Mid, TakesBytesFromStart) {
    const MidCase& c = GetParam();
    // The marker picks the call without a length. It is never passed on, since a negative length
    // is an error and is tested as such further down.
    if (c.length < 0) {
        EXPECT_EQ(dos::mid(c.text, c.start), c.expected);
    } else {
        EXPECT_EQ(dos::mid(c.text, c.start, c.length), c.expected);
    }
}

// A length past the end is cut: 10 bytes from 5 of "abcdef" are "ef". A start past the end gives
// an empty text and no error, however far out it lies.
INSTANTIATE_TEST_SUITE_P(
    Text, Mid,
    testing::Values(
        MidCase{"inside", "abcdef", 2, 3, "bcd"},
        MidCase{"from_first", "abcdef", 1, 2, "ab"},
        MidCase{"length_zero", "abcdef", 2, 0, ""},
        MidCase{"length_past_end", "abcdef", 5, 10, "ef"},
        MidCase{"last_byte", "abc", 3, 1, "c"},
        MidCase{"start_just_beyond_end", "abc", 4, 1, ""},
        MidCase{"start_far_beyond_end", "abc", 100, 1, ""},
        MidCase{"to_end", "abcdef", 3, -1, "cdef"},
        MidCase{"to_end_from_last", "abcdef", 6, -1, "f"},
        MidCase{"to_end_beyond_end", "abc", 4, -1, ""},
        MidCase{"of_empty", "", 1, 5, ""}),
    case_name<MidCase>);

// ---------------------------------------------------------------- trimming

struct TrimCase {
    const char* name;
    std::string text;
    std::string left;
    std::string right;
    // Blanks between other bytes stay: "  a b  " becomes "a b".
    std::string both;
};

std::ostream& operator<<(std::ostream& os, const TrimCase& c) { return os << c.name; }

class Trim : public testing::TestWithParam<TrimCase> {};

TEST_P(Trim, RemovesBlanksOnly) {
    const TrimCase& c = GetParam();
    EXPECT_EQ(dos::trim_left(c.text), c.left);
    EXPECT_EQ(dos::trim_right(c.text), c.right);
    EXPECT_EQ(dos::trim(c.text), c.both);
}

// Trimming stops at the first byte that is not a blank, even if it is other white space: "ab\t "
// loses its last blank and keeps the tab, and a blank behind a leading tab stays. The literal is
// split after "\xff" because the letter a would be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Text, Trim,
    testing::Values(
        TrimCase{"nothing_to_trim", "ab", "ab", "ab", "ab"},
        TrimCase{"both_ends", "  a b  ", "a b  ", "  a b", "a b"},
        TrimCase{"tab_then_blank_at_end", "ab\t ", "ab\t ", "ab\t", "ab\t"},
        TrimCase{"tab_at_start_stays", "\t ab", "\t ab", "\t ab", "\t ab"},
        TrimCase{"only_blanks", "    ", "", "", ""},
        TrimCase{"empty", "", "", "", ""},
        TrimCase{"other_control_bytes_stay", "\r\n\0"s, "\r\n\0"s, "\r\n\0"s, "\r\n\0"s},
        TrimCase{"non_breaking_blank_stays", "\xff" "a\xff", "\xff" "a\xff", "\xff" "a\xff",
                 "\xff" "a\xff"}),
    case_name<TrimCase>);

// ---------------------------------------------------------------- letter case

struct CaseFoldCase {
    const char* name;
    std::string text;
    std::string upper;
    std::string lower;
};

std::ostream& operator<<(std::ostream& os, const CaseFoldCase& c) { return os << c.name; }

class LetterCase : public testing::TestWithParam<CaseFoldCase> {};

// Both directions run on the same text, so each case shows that letters already in the wanted case
// stay as they are.
TEST_P(LetterCase, ChangesOnlyAsciiLetters) {
    const CaseFoldCase& c = GetParam();
    EXPECT_EQ(dos::upper(c.text), c.upper);
    EXPECT_EQ(dos::lower(c.text), c.lower);
}

// The four neighbours stand right before and after A to Z and a to z, so a range test that is off
// by one at either end would change one of them. Bytes from 128 up stay even where the code page
// has both cases of a letter.
INSTANTIATE_TEST_SUITE_P(
    Text, LetterCase,
    testing::Values(
        CaseFoldCase{"mixed", "Msgs.Txt -x", "MSGS.TXT -X", "msgs.txt -x"},
        CaseFoldCase{"alphabet_ends", "azAZ", "AZAZ", "azaz"},
        // The neighbours of the letter ranges: @ [ ` {
        CaseFoldCase{"neighbours_stay", "@[`{", "@[`{", "@[`{"},
        // Code page 437: a umlaut 132, A umlaut 142, e acute 130, E acute 144.
        CaseFoldCase{"high_letters_stay", "\x84\x8e\x82\x90", "\x84\x8e\x82\x90",
                     "\x84\x8e\x82\x90"},
        CaseFoldCase{"empty", "", "", ""}),
    case_name<CaseFoldCase>);

// ---------------------------------------------------------------- errors

struct ErrorCase {
    const char* name;
    // Kept as a callable, so that the error is raised inside the test body, where it can be
    // caught, and not while the table is being built.
    std::function<void()> operation;
};

std::ostream& operator<<(std::ostream& os, const ErrorCase& c) { return os << c.name; }

class OutOfRange : public testing::TestWithParam<ErrorCase> {};

TEST_P(OutOfRange, RaisesIllegalFunctionCall) {
    EXPECT_EQ(testutil::error_raised_by(GetParam().operation), dos::err::illegal_function_call);
}

// The arguments are checked before any short cut for empty or exhausted text. A start of 9 in
// "abc" alone would give an empty text, but together with a length of -1 it raises; likewise -1
// bytes of an empty text, and a search from 0 where both texts are empty.
INSTANTIATE_TEST_SUITE_P(
    Text, OutOfRange,
    testing::Values(
        ErrorCase{"instr_start_0", [] { dos::instr(0, "abc", "a"); }},
        ErrorCase{"instr_start_negative", [] { dos::instr(-1, "abc", ""); }},
        ErrorCase{"instr_start_0_within_empty", [] { dos::instr(0, "", ""); }},
        ErrorCase{"left_negative", [] { dos::left("abc", -1); }},
        ErrorCase{"left_negative_of_empty", [] { dos::left("", -1); }},
        ErrorCase{"mid_start_0", [] { dos::mid("abc", 0, 1); }},
        ErrorCase{"mid_length_negative", [] { dos::mid("abc", 1, -1); }},
        ErrorCase{"mid_length_negative_beyond_end", [] { dos::mid("abc", 9, -1); }},
        ErrorCase{"mid_to_end_start_0", [] { dos::mid("abc", 0); }}),
    case_name<ErrorCase>);

}  // namespace
