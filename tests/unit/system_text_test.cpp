// The date text and the command tail.
#include "dos/system_text.h"

#include <gtest/gtest.h>

#include <ctime>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Pins down the text that dates and command lines are turned into. Each group is a table of cases
// run through one parameterised body: the body builds the input the C library or main would
// supply, a broken-down time or an argument array, and compares the result with the text in the
// case. The case's name becomes the test's name through this helper and is what a failure prints
// through the stream operator. Today's date is checked apart from the tables, against the same
// formatter fed with the clock.
template <class Case>
std::string case_name(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// ---------------------------------------------------------------- date text

struct DateCase {
    const char* name;
    int year;
    int month;  // 1..12
    int day;
    const char* text;
};

std::ostream& operator<<(std::ostream& os, const DateCase& c) { return os << c.name; }

class DateText : public testing::TestWithParam<DateCase> {};

TEST_P(DateText, IsMonthDayYear) {
    const DateCase& c = GetParam();
    std::tm local{};
    // std::tm counts years from 1900 and months from 0, so March 2024 goes in as 124 and 2.
    local.tm_year = c.year - 1900;
    local.tm_mon = c.month - 1;
    local.tm_mday = c.day;
    EXPECT_EQ(dos::date_text(local), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    SystemText, DateText,
    testing::Values(
        DateCase{"fifth_of_march", 2024, 3, 5, "03-05-2024"},
        DateCase{"first_of_january", 2000, 1, 1, "01-01-2000"},
        DateCase{"last_of_december", 1999, 12, 31, "12-31-1999"},
        DateCase{"two_digit_month_and_day", 2010, 10, 10, "10-10-2010"},
        DateCase{"leap_day", 2028, 2, 29, "02-29-2028"}),
    case_name<DateCase>);

TEST(DateTextNow, IsTodaysLocalDate) {
    // Taken around the call, so that a change of day in between cannot fail it.
    const auto local_date = [] {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return dos::date_text(local);
    };
    const std::string before = local_date();
    const std::string text = dos::date_text();
    const std::string after = local_date();
    EXPECT_TRUE(text == before || text == after) << text;
    // Stops the test on a wrong length, so that the two index checks below stay inside the text.
    ASSERT_EQ(text.size(), 10u);
    EXPECT_EQ(text[2], '-');
    EXPECT_EQ(text[5], '-');
}

// ---------------------------------------------------------------- command tail

struct TailCase {
    const char* name;
    std::vector<std::string> arguments;  // argv[1..]
    // Expected after leading blanks are dropped, a to z raised, and the text ended at a carriage
    // return or after 127 bytes.
    std::string tail;
    // The arguments joined by one blank each, otherwise unchanged and uncut.
    std::string raw;
};

std::ostream& operator<<(std::ostream& os, const TailCase& c) { return os << c.name; }

class CommandTail : public testing::TestWithParam<TailCase> {};

TEST_P(CommandTail, IsArgumentsAsTheProgramReadsThem) {
    const TailCase& c = GetParam();
    // The program's own name comes first, as in main, and must show up in neither tail.
    std::vector<const char*> argv{"program"};
    for (const std::string& a : c.arguments) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    // Leaves out the closing null pointer: two arguments make four entries and an argc of 3.
    const int argc = static_cast<int>(argv.size()) - 1;
    EXPECT_EQ(dos::command_tail(argc, argv.data()), c.tail);
    EXPECT_EQ(dos::raw_command_tail(argc, argv.data()), c.raw);
}

// The order of the steps matters: three blanks and 130 letters give 127 letters, where cutting
// before dropping the blanks would leave 124. An empty first argument still brings its joining
// blank, so "" and "x" are " x" raw and "X" as the tail.
INSTANTIATE_TEST_SUITE_P(
    SystemText, CommandTail,
    testing::Values(
        TailCase{"nothing_typed", {}, "", ""},
        TailCase{"leading_blanks_dropped", {"  msgs.txt -x"}, "MSGS.TXT -X", "  msgs.txt -x"},
        TailCase{"arguments_joined_by_one_blank", {"msgs.txt", "-x"}, "MSGS.TXT -X",
                 "msgs.txt -x"},
        TailCase{"options_and_work_directory", {"-hist", "dir[c:\\news\\]"},
                 "-HIST DIR[C:\\NEWS\\]", "-hist dir[c:\\news\\]"},
        TailCase{"empty_first_argument", {"", "x"}, "X", " x"},
        TailCase{"inner_blanks_kept", {"a  b"}, "A  B", "a  b"},
        TailCase{"trailing_blanks_and_tabs_kept", {"abc \t "}, "ABC \t ", "abc \t "},
        TailCase{"leading_tab_kept", {"\tabc"}, "\tABC", "\tabc"},
        TailCase{"only_a_to_z_change", {"@[`{\x84\x94"}, "@[`{\x84\x94", "@[`{\x84\x94"},
        TailCase{"carriage_return_ends_it", {"abc\rdef", "ghi"}, "ABC", "abc\rdef ghi"},
        TailCase{"line_feed_is_ordinary", {"a\nb"}, "A\nB", "a\nb"},
        TailCase{"cut_to_127", {std::string(200, 'b')}, std::string(127, 'B'),
                 std::string(200, 'b')},
        TailCase{"cut_after_leading_blanks_dropped", {"   " + std::string(130, 'a')},
                 std::string(127, 'A'), "   " + std::string(130, 'a')}),
    case_name<TailCase>);

}  // namespace
