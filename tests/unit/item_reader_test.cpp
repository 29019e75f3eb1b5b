// Item reading: which bytes make up a number or a text item, what is taken
// after it, and what the next read of the channel sees. Every case writes
// its bytes to a file and reads them through an input channel.
#include "dos/item_reader.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <variant>
#include <vector>

#include "errors/error.h"
#include "dos/number_form.h"

namespace {

using namespace std::string_literals;

// A file holding given bytes, removed again when the test is done.
class DataFile {
public:
    // The file is made under TMPDIR, or under /tmp when that is unset or empty. A failure throws,
    // so a test does not go on with missing or partial data.
    explicit DataFile(const std::string& bytes) {
        const char* dir = std::getenv("TMPDIR");
        path_ = std::string(dir && *dir ? dir : "/tmp") + "/item_reader_XXXXXX";
        // mkstemp overwrites the six X characters in place, so path_ holds the real name from here
        // on.
        const int fd = ::mkstemp(path_.data());
        if (fd < 0) throw std::runtime_error("mkstemp failed");
        std::size_t done = 0;
        // write may take fewer bytes than asked, so the loop goes on from the count already done.
        // Empty data skips the loop and leaves an empty file.
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                ::close(fd);
                throw std::runtime_error("write failed");
            }
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }
    ~DataFile() { ::unlink(path_.c_str()); }
    // The destructor unlinks the path, so a copy would remove the file while the other object
    // still uses it.
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    // Each call opens a new descriptor and so starts at the first byte. The tests declare the file
    // before the channel, so the file is unlinked only after the channel is gone.
    std::unique_ptr<dos::InputChannel> open() const {
        const int fd = ::open(path_.c_str(), O_RDONLY);
        if (fd < 0) throw std::runtime_error("open failed");
        return std::make_unique<dos::InputChannel>(fd, path_);
    }

private:
    std::string path_;
};

// The data bytes not read yet.
std::string rest_of(dos::InputChannel& in) {
    // peek gives a negative value at the end of the data, and a Ctrl-Z byte counts as that end:
    // after "abc" in "abc\x1a" "def" the rest is empty.
    std::string rest;
    for (int c; (c = in.peek()) >= 0; in.advance()) rest.push_back(static_cast<char>(c));
    return rest;
}

using Item = std::variant<float, std::string>;

std::string describe(const Item& item) {
    // No blank is added after "number", because the form of a positive number brings its own, as
    // in " 1E+28".
    if (const float* n = std::get_if<float>(&item)) return "number" + dos::number_form(*n);
    return "text \"" + std::get<std::string>(item) + "\"";
}

// Reads one item of the kind that `wanted` holds.
Item read_like(dos::InputChannel& in, const Item& wanted) {
    // The kind held by the wanted item picks the reader; its value plays no part here.
    if (std::holds_alternative<float>(wanted)) return dos::read_number_item(in);
    return dos::read_text_item(in);
}

// Reading stops at the first error, and the values read are dropped. The result 0 means that each
// item was read without an error.
int raised_while_reading(dos::InputChannel& in, const std::vector<Item>& wanted) {
    try {
        for (const Item& w : wanted) read_like(in, w);
    } catch (const dos::BasicError& e) {
        return e.number;
    }
    return 0;
}

// GoogleTest requires these names to be unique within a suite and made of letters, digits and
// underscores, which is why the case names spell out their punctuation.
template <class Case>
std::string case_name(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// ---------------------------------------------------------------- items

struct ItemCase {
    const char* name;
    // A std::string, not a character pointer, because some cases hold zero bytes; those literals
    // carry the s suffix, without which the text would end at the first zero.
    std::string bytes;
    std::vector<Item> items;  // the wanted kinds and the values read
    std::string rest;         // what the next read of the channel sees
};

// Without this operator GoogleTest would print a failing parameter as a dump of its raw bytes.
std::ostream& operator<<(std::ostream& os, const ItemCase& c) { return os << c.name; }

class ReadItems : public testing::TestWithParam<ItemCase> {};

// Each read takes the item and the separator behind it, so the next read starts at the following
// item. With "1,2,3\r\n" and two numbers, the first read takes "1," and the second "2,", leaving
// "3\r\n". A blank separates numbers as well: after 3 in "3 4\r\n" the rest is "4\r\n".
TEST_P(ReadItems, GivesValuesAndLeavesRest) {
    const ItemCase& c = GetParam();
    DataFile file(c.bytes);
    auto in = file.open();
    for (std::size_t i = 0; i < c.items.size(); ++i) {
        const Item got = read_like(*in, c.items[i]);
        // The variants are equal only if both kind and value match. A mismatch does not stop the
        // loop, so later items and the rest are still checked.
        EXPECT_EQ(got, c.items[i]) << "item " << i + 1 << ": got " << describe(got)
                                   << ", expected " << describe(c.items[i]);
    }
    EXPECT_EQ(rest_of(*in), c.rest);
}

using Text = std::string;

// The examples of how lines fall apart into items.
INSTANTIATE_TEST_SUITE_P(
    Examples, ReadItems,
    testing::Values(
        ItemCase{"number_twelve_blanks_date", " 3            03-05-2024\r\nnext\r\n",
                 {3.0f, Text("03-05-2024")}, "next\r\n"},
        ItemCase{"two_texts", "Hello, world\r\n", {Text("Hello"), Text("world")}, ""},
        ItemCase{"empty_line", "\r\nnext", {Text("")}, "next"},
        ItemCase{"text_then_empty_text", "abc,\r\n", {Text("abc"), Text("")}, ""},
        ItemCase{"quoted_text_with_comma", "\"a, b\" c\r\n", {Text("a, b"), Text("c")}, ""},
        ItemCase{"tab_at_end_kept", " . \t\r\n", {Text(". \t")}, ""},
        ItemCase{"number_stops_at_letters", "12abc\r\n", {12.0f}, ""},
        ItemCase{"two_numbers_of_three", "1,2,3\r\n", {1.0f, 2.0f}, "3\r\n"},
        ItemCase{"line_of_blanks_as_number", "      \r\nnext", {0.0f}, "next"}),
    case_name<ItemCase>);

// Before and after an item: blanks skipped, separators taken, and whatever
// follows on the line left for the next read.
INSTANTIATE_TEST_SUITE_P(
    Separators, ReadItems,
    testing::Values(
        ItemCase{"blanks_before_text", "   abc\r\n", {Text("abc")}, ""},
        ItemCase{"text_at_end_of_data", "abc", {Text("abc")}, ""},
        ItemCase{"carriage_return_without_line_feed", "abc\rdef", {Text("abc")}, "def"},
        ItemCase{"only_one_line_feed_taken", "abc\r\n\nx", {Text("abc")}, "\nx"},
        ItemCase{"comma_only_one_taken", "a,,b", {Text("a")}, ",b"},
        ItemCase{"empty_items_between_commas", "a,,b\r\n", {Text("a"), Text(""), Text("b")}, ""},
        ItemCase{"rest_of_line_stays", "a,b,c\r\n", {Text("a")}, "b,c\r\n"},
        ItemCase{"after_quote_blanks_then_comma", "\"a\"   ,b\r\n", {Text("a"), Text("b")}, ""},
        ItemCase{"after_quote_next_byte_stays", "\"a\"b\r\n", {Text("a")}, "b\r\n"},
        ItemCase{"after_quote_blanks_then_byte", "\"a\"  b", {Text("a")}, "b"},
        ItemCase{"after_quote_line_end", "\"a\"  \r\nnext", {Text("a")}, "next"},
        ItemCase{"after_quote_carriage_return_alone", "\"a\"\rnext", {Text("a")}, "next"},
        ItemCase{"number_at_comma", "7,x", {7.0f}, "x"},
        ItemCase{"number_at_line_end", "7\r\nx", {7.0f}, "x"},
        ItemCase{"number_at_end_of_data", "42", {42.0f}, ""},
        ItemCase{"number_blanks_then_comma", "3   ,4\r\n", {3.0f, 4.0f}, ""},
        ItemCase{"number_blanks_then_line_end", "3   \r\nnext", {3.0f}, "next"},
        ItemCase{"number_blanks_then_byte", "3 4\r\n", {3.0f}, "4\r\n"},
        ItemCase{"numbers_between_blanks", "1 2  3\r\n", {1.0f, 2.0f, 3.0f}, ""},
        ItemCase{"number_comma_then_blanks", "1,   2\r\n", {1.0f, 2.0f}, ""},
        ItemCase{"number_then_empty_text", "7,\r\n", {7.0f, Text("")}, ""},
        ItemCase{"number_then_quoted_text", "5,\"x,y\"\r\n", {5.0f, Text("x,y")}, ""},
        ItemCase{"item_ends_before_ctrl_z", "abc\x1a" "def\r\n", {Text("abc")}, ""}),
    case_name<ItemCase>);

// Between quotes only zero bytes are dropped; commas, blanks and line ends belong to the text.
// Without a closing quote the item runs to the end of the data, across line ends. A quote opens a
// quoted text only at the start of the item, so a"b" keeps its quotes.
INSTANTIATE_TEST_SUITE_P(
    QuotedText, ReadItems,
    testing::Values(
        ItemCase{"line_end_kept_inside", "\"a\r\nb\"\r\n", {Text("a\r\nb")}, ""},
        ItemCase{"blanks_kept_inside", "\"  a  \"\r\n", {Text("  a  ")}, ""},
        ItemCase{"zero_bytes_skipped", "\"a\0b\"\r\n"s, {Text("ab")}, ""},
        ItemCase{"empty", "\"\",x\r\n", {Text(""), Text("x")}, ""},
        ItemCase{"no_closing_quote", "\"abc\r\nxyz", {Text("abc\r\nxyz")}, ""},
        ItemCase{"quote_inside_unquoted_stays", "a\"b\"\r\n", {Text("a\"b\"")}, ""}),
    case_name<ItemCase>);

// A line feed is dropped together with one carriage return after it, even with a zero byte between
// them. In "ab\n\r\rcd" the first return goes with the line feed, and the second ends the item,
// leaving "cd". Tabs are removed only in front, blanks at both ends. A quote behind a tab does not
// protect a comma: \t"a,b" splits into a and b", while \t"ab"cd gives ab.
INSTANTIATE_TEST_SUITE_P(
    UnquotedText, ReadItems,
    testing::Values(
        ItemCase{"line_feed_dropped", "ab\ncd\r\n", {Text("abcd")}, ""},
        ItemCase{"carriage_return_after_line_feed_dropped", "ab\n\rcd\r\n", {Text("abcd")}, ""},
        ItemCase{"second_carriage_return_ends_it", "ab\n\r\rcd", {Text("ab")}, "cd"},
        ItemCase{"zero_byte_between_line_feed_and_return", "ab\n\0\rcd\r\n"s, {Text("abcd")}, ""},
        ItemCase{"zero_bytes_skipped", "a\0b\0\r\n"s, {Text("ab")}, ""},
        ItemCase{"leading_tabs_and_blanks_removed", "\t \tab\r\n", {Text("ab")}, ""},
        ItemCase{"trailing_blanks_removed", "ab   \r\n", {Text("ab")}, ""},
        ItemCase{"trailing_tab_kept", "ab\t\r\n", {Text("ab\t")}, ""},
        ItemCase{"blanks_after_tab_removed", "ab\t  \r\n", {Text("ab\t")}, ""},
        ItemCase{"only_blanks_and_tabs", "   \t \r\n", {Text("")}, ""},
        ItemCase{"inner_blanks_kept", "a  b,c\r\n", {Text("a  b"), Text("c")}, ""},
        ItemCase{"quote_behind_tab", "\t\"ab\"cd\r\n", {Text("ab")}, ""},
        ItemCase{"quote_behind_tab_no_close", "\t\"ab  \r\n", {Text("ab  ")}, ""},
        ItemCase{"quote_behind_tab_cut_at_comma", "\t\"a,b\"\r\n", {Text("a"), Text("b\"")}, ""},
        ItemCase{"quote_behind_line_feed", "\n\"ab\"\r\n", {Text("ab")}, ""},
        ItemCase{"date_after_number_and_blanks", "  5  12-31-1999  \r\n", {5.0f, Text("12-31-1999")},
                 ""}),
    case_name<ItemCase>);

// The longest valid beginning gives the value and the remainder of the item is skipped: "1.2.3"
// reads as 1.2 and leaves nothing, and "abc" reads as 0. A blank ends the item, even right after a
// tab. Hex values up to 16 bits are signed: &HFFFF is 65535 - 65536 = -1, and &H8000 is -32768.
// &H10000 no longer fits and stays 65536. The long mark widens the value, so &HFFFF& is 65535.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ReadItems,
    testing::Values(
        ItemCase{"negative_fraction", "-1.5\r\n", {-1.5f}, ""},
        ItemCase{"plus_sign", "+7\r\n", {7.0f}, ""},
        ItemCase{"point_first", ".5\r\n", {0.5f}, ""},
        ItemCase{"point_last", "5.\r\n", {5.0f}, ""},
        ItemCase{"exponent", "1E3\r\n", {1000.0f}, ""},
        ItemCase{"exponent_signed", "2.5E+2,1E-2\r\n", {250.0f, 0.01f}, ""},
        ItemCase{"exponent_d", "1D-2\r\n", {0.01f}, ""},
        ItemCase{"exponent_lower_case", "1e3\r\n", {1000.0f}, ""},
        ItemCase{"exponent_without_digits", "4E\r\n", {4.0f}, ""},
        ItemCase{"exponent_sign_without_digits", "4E+,5\r\n", {4.0f, 5.0f}, ""},
        ItemCase{"second_point_stops", "1.2.3\r\n", {1.2f}, ""},
        ItemCase{"second_sign_stops", "--5\r\n", {0.0f}, ""},
        ItemCase{"sign_alone", "-\r\n", {0.0f}, ""},
        ItemCase{"point_alone", ".\r\n", {0.0f}, ""},
        ItemCase{"letters", "abc,9\r\n", {0.0f, 9.0f}, ""},
        ItemCase{"exponent_without_mantissa", "E5\r\n", {0.0f}, ""},
        ItemCase{"empty_before_comma", ",9\r\n", {0.0f, 9.0f}, ""},
        ItemCase{"tabs_and_line_feeds_at_start", "\t\n\t7\r\n", {7.0f}, ""},
        ItemCase{"tab_then_blank_ends_number", "\t 5\r\n", {0.0f}, "5\r\n"},
        ItemCase{"line_feed_inside_stops", "1\n2\r\n", {1.0f}, ""},
        ItemCase{"leading_zeros", "007\r\n", {7.0f}, ""},
        ItemCase{"many_digits", "123456789012345678901234567890\r\n", {123456789012345678901234567890.0f}, ""},
        ItemCase{"many_fraction_digits", "0.333333333333333333333333\r\n", {1.0f / 3.0f}, ""},
        ItemCase{"printed_form_back", " 1.234568E+07 \r\n", {12345680.0f}, ""},
        ItemCase{"largest_single", "3.402823E+38\r\n", {3.402823e38f}, ""},
        ItemCase{"too_small_reads_as_zero", "1E-50\r\n", {0.0f}, ""},
        ItemCase{"negative_too_small_reads_as_zero", "-1E-50\r\n", {0.0f}, ""},
        ItemCase{"zero_with_huge_exponent", "0E999\r\n", {0.0f}, ""},
        ItemCase{"hex", "&H1F\r\n", {31.0f}, ""},
        ItemCase{"hex_lower_case", "&hff\r\n", {255.0f}, ""},
        ItemCase{"hex_16_bits_negative", "&HFFFF\r\n", {-1.0f}, ""},
        ItemCase{"hex_16_bits_lowest", "&H8000\r\n", {-32768.0f}, ""},
        ItemCase{"hex_beyond_16_bits", "&H10000\r\n", {65536.0f}, ""},
        ItemCase{"hex_32_bits_negative", "&HFFFFFFFF\r\n", {-1.0f}, ""},
        ItemCase{"hex_long_mark", "&HFFFF&\r\n", {65535.0f}, ""},
        ItemCase{"hex_stops_at_non_digit", "&H1G\r\n", {1.0f}, ""},
        ItemCase{"hex_without_digits", "&H\r\n", {0.0f}, ""},
        ItemCase{"octal", "&O17\r\n", {15.0f}, ""},
        ItemCase{"octal_ampersand_alone", "&17\r\n", {15.0f}, ""},
        ItemCase{"octal_stops_at_8", "&18\r\n", {1.0f}, ""},
        ItemCase{"ampersand_alone", "&\r\n", {0.0f}, ""},
        ItemCase{"mark_single", "12!\r\n", {12.0f}, ""},
        ItemCase{"mark_double", "12.5#\r\n", {12.5f}, ""},
        ItemCase{"mark_integer", "12%\r\n", {12.0f}, ""},
        ItemCase{"mark_integer_lowest", "-32768%\r\n", {-32768.0f}, ""},
        ItemCase{"mark_integer_whole_by_exponent", "1E2%\r\n", {100.0f}, ""},
        ItemCase{"mark_long", "100000&\r\n", {100000.0f}, ""},
        ItemCase{"mark_integer_on_hex", "&HFFFF%\r\n", {-1.0f}, ""},
        ItemCase{"rest_after_mark_ignored", "12%34\r\n", {12.0f}, ""},
        ItemCase{"zero_byte_skipped", "1\0" "2\r\n"s, {12.0f}, ""}),
    case_name<ItemCase>);

// ---------------------------------------------------------------- errors

struct ErrorCase {
    const char* name;
    std::string bytes;
    // Only the kinds count; the values are placeholders and are not compared.
    std::vector<Item> wanted;
    int error;
};

std::ostream& operator<<(std::ostream& os, const ErrorCase& c) { return os << c.name; }

class ReadItemsFails : public testing::TestWithParam<ErrorCase> {};

TEST_P(ReadItemsFails, RaisesError) {
    const ErrorCase& c = GetParam();
    DataFile file(c.bytes);
    auto in = file.open();
    // The error may come from any of the listed reads. In "1,1.5%" the first item is valid and the
    // second raises the error.
    EXPECT_EQ(raised_while_reading(*in, c.wanted), c.error);
}

constexpr int past_end = dos::err::input_past_end;
constexpr int overflow = dos::err::overflow;
constexpr int mismatch = dos::err::type_mismatch;

// "abc," fails on its second text because nothing follows the comma, whereas a line end there
// would give an empty text. Beyond the range, the integer mark raises a mismatch (32768%) but the
// long mark an overflow (3000000000&). The long mark also refuses any point or exponent, even for
// whole values such as "12." and "1E2", while the integer mark accepts 1E2 as 100. 3.4028236E+38
// lies above about 3.40282357E+38, from where rounding no longer gives the largest single.
INSTANTIATE_TEST_SUITE_P(
    Errors, ReadItemsFails,
    testing::Values(
        ErrorCase{"text_of_empty_file", "", {Text()}, past_end},
        ErrorCase{"number_of_empty_file", "", {0.0f}, past_end},
        ErrorCase{"only_blanks_left", "   ", {0.0f}, past_end},
        ErrorCase{"after_last_comma", "abc,", {Text(), Text()}, past_end},
        ErrorCase{"after_last_line_end", "1\r\n", {0.0f, 0.0f}, past_end},
        ErrorCase{"data_end_at_ctrl_z", "\x1a" "abc", {Text()}, past_end},
        ErrorCase{"too_large", "1E39", {0.0f}, overflow},
        ErrorCase{"too_large_negative", "-4E38", {0.0f}, overflow},
        ErrorCase{"just_above_largest_single", "3.4028236E+38", {0.0f}, overflow},
        ErrorCase{"too_large_many_digits", std::string(40, '9'), {0.0f}, overflow},
        ErrorCase{"double_too_large_for_single", "1D300#", {0.0f}, overflow},
        ErrorCase{"hex_beyond_32_bits", "&H100000000", {0.0f}, overflow},
        ErrorCase{"long_mark_beyond_32_bits", "3000000000&", {0.0f}, overflow},
        ErrorCase{"integer_mark_on_fraction", "1.5%", {0.0f}, mismatch},
        ErrorCase{"integer_mark_above_range", "32768%", {0.0f}, mismatch},
        ErrorCase{"integer_mark_below_range", "-32769%", {0.0f}, mismatch},
        ErrorCase{"integer_mark_on_hex_beyond_16_bits", "&H10000%", {0.0f}, mismatch},
        ErrorCase{"long_mark_on_fraction", "1.5&", {0.0f}, mismatch},
        ErrorCase{"long_mark_on_point", "12.&", {0.0f}, mismatch},
        ErrorCase{"long_mark_on_exponent", "1E2&", {0.0f}, mismatch},
        ErrorCase{"second_item_fails", "1,1.5%", {0.0f, 0.0f}, mismatch}),
    case_name<ErrorCase>);

// Seven significant digits do not tell every single apart. The single
// nearest to 1.0000001004E+28 is 1.00000006E+28 (exactly
// 10000000557954833750302818304), whose eighth digit is 0: its form is
// 1E+28. The single nearest to 1E+28 is 9.99999944E+27, another single,
// whose form is 9.999999E+27. Each prints as its own value rounded to seven
// digits; the form does not come back to itself.
TEST(FormReadBack, SevenDigitsNeedNotComeBackToTheSameSingle) {
    DataFile file(" 1.0000001004E+28\r\n 1E+28\r\n");
    auto in = file.open();
    const float read = dos::read_number_item(*in);
    EXPECT_EQ(read, 1.00000006e+28f);
    // The second line of the file is this same form, so the next read shows what the printed
    // number turns into.
    EXPECT_EQ(dos::number_form(read), " 1E+28");
    const float back = dos::read_number_item(*in);
    EXPECT_EQ(back, 9.99999944e+27f);
    EXPECT_NE(back, read);
    EXPECT_EQ(dos::number_form(back), " 9.999999E+27");
}

// ---------------------------------------------------------------- mixed reads

TEST(ItemsAndLines, LineReadingGoesOnWhereItemsStopped) {
    DataFile file("1,2,3\r\nnext line\r\n");
    auto in = file.open();
    EXPECT_EQ(dos::read_number_item(*in), 1.0f);
    EXPECT_EQ(dos::read_number_item(*in), 2.0f);
    // The second number took its comma with it, so the line read starts at "3" and returns it
    // without the line end.
    EXPECT_EQ(in->read_line(), "3");
    EXPECT_EQ(in->read_line(), "next line");
    EXPECT_TRUE(in->at_end());
}

// The text read takes the line end after the date, so the next read_line starts at "another" and
// does not return an empty line.
TEST(ItemsAndLines, HistoryRecordsReadBack) {
    // Records as printed: a text line, then a number and a date text
    // separated by a print-zone step.
    DataFile file("kill text\r\n 3            03-05-2024\r\n"
                  "another\r\n 12           12-31-1999\r\n");
    auto in = file.open();
    EXPECT_EQ(in->read_line(), "kill text");
    // The blanks behind the number are taken as its separator, up to the first digit of the date.
    EXPECT_EQ(dos::read_number_item(*in), 3.0f);
    EXPECT_EQ(dos::read_text_item(*in), "03-05-2024");
    EXPECT_EQ(in->read_line(), "another");
    EXPECT_EQ(dos::read_number_item(*in), 12.0f);
    EXPECT_EQ(dos::read_text_item(*in), "12-31-1999");
    EXPECT_TRUE(in->at_end());
}

TEST(ItemsAndLines, ItemSpanningBufferRefillsIsWhole) {
    // The length spans more than three buffers and is not a multiple of the buffer size, so both
    // items cross several refills and end at different places in a buffer.
    const std::string long_text(3 * dos::channel_buffer_size + 17, 'x');
    // The first text is unquoted and has blanks to remove before the comma; the second is quoted,
    // so both ways of collecting a text cross refills.
    DataFile file(long_text + "  ,\"" + long_text + "\"\r\n");
    auto in = file.open();
    EXPECT_EQ(dos::read_text_item(*in), long_text);
    EXPECT_EQ(dos::read_text_item(*in), long_text);
    EXPECT_TRUE(in->at_end());
}

// ---------------------------------------------------------------- round trip

// Printed numbers read back: the number form of any single, read as a number
// item, gives the single nearest to it, and that single prints the same form.
class NumberFormRoundTrip : public testing::Test {
protected:
    // All values go into one file and are read back in the same order, so a number that took too
    // little or too much of its line would also upset the ones after it.
    static void check(const std::vector<float>& values) {
        std::string printed;
        std::vector<std::string> forms;
        for (float v : values) {
            forms.push_back(dos::number_form(v));
            // The blank ends the number, and the line end behind it is taken by the same read, so
            // the next one starts on its own line.
            printed += forms.back() + " \r\n";  // as printing writes a number and a line end
        }
        DataFile file(printed);
        auto in = file.open();
        for (std::size_t i = 0; i < values.size(); ++i) {
            const float back = dos::read_number_item(*in);
            // strtof serves as an independent reference. It is given the form, not compared with
            // the original value, because seven digits may name a neighbouring single.
            const float nearest = std::strtof(forms[i].c_str(), nullptr);
            // The fatal form of the check ends the function at the first mismatch, so one fault
            // does not print thousands of failures.
            ASSERT_EQ(back, nearest) << "form" << forms[i] << " of " << values[i];
            ASSERT_EQ(dos::number_form(back), forms[i]) << "of " << values[i];
        }
        EXPECT_TRUE(in->at_end());
    }
};

TEST_F(NumberFormRoundTrip, RandomSingles) {
    // The fixed seed gives the same bit patterns on each run, so a failure can be repeated.
    std::mt19937 random(20240305);
    std::vector<float> values;
    std::uniform_int_distribution<std::uint32_t> bits;
    // Random bits reach the whole range of exponents and both signs. Patterns whose exponent bits
    // are all ones are infinities or NaNs, about one in 256, and are drawn again, so the loop
    // counts stored values and not draws.
    while (values.size() < 100000) {
        const std::uint32_t b = bits(random);
        float v;
        // memcpy moves the bits unchanged; a cast would convert the integer to a number of that
        // value.
        std::memcpy(&v, &b, sizeof v);
        if (std::isfinite(v)) values.push_back(v);
    }
    // Random bits spread evenly over the exponents, so few of them land at everyday sizes. These
    // draws, and the small ones after them, fill that range.
    std::uniform_real_distribution<float> moderate(-100000.0f, 100000.0f);
    for (int i = 0; i < 50000; ++i) values.push_back(moderate(random));
    std::uniform_real_distribution<float> small(0.0f, 0.001f);
    for (int i = 0; i < 50000; ++i) values.push_back(small(random));
    check(values);
}

TEST_F(NumberFormRoundTrip, WholeNumbers) {
    std::vector<float> values;
    // This covers the signed 16-bit range, -32768 to 32767, and goes past both ends.
    for (int v = -40000; v <= 40000; ++v) values.push_back(static_cast<float>(v));
    // The range crosses 10000000, where whole numbers pass from seven digits to eight and no
    // longer fit the seven that are printed.
    for (int v = 9990000; v <= 10010000; ++v) values.push_back(static_cast<float>(v));
    // 16777216 is 2 to the power 24, the end of the range in which a single holds each whole
    // number exactly.
    for (int v = 16777000; v <= 16777216; ++v) values.push_back(static_cast<float>(v));
    // The counter has 64 bits because the range passes 2147483647, the largest 32-bit signed
    // value. Singles lie 128 apart below 2147483648 and 256 apart above it, so many neighbours
    // convert to the same value.
    for (std::int64_t v = 2147480000; v <= 2147490000; ++v) values.push_back(static_cast<float>(v));
    check(values);
}

// FLT_MAX is about 3.40282347E+38, which rounds down to 3.402823E+38 in seven digits and so reads
// back without overflow. At the other end, the smallest denormal is about 1.4E-45. 9999999 is the
// largest whole number of seven digits, and the last value is the single nearest to 0.01, where
// rounding carries through a run of nines.
TEST_F(NumberFormRoundTrip, Extremes) {
    check({FLT_MAX, -FLT_MAX, FLT_MIN, -FLT_MIN, std::numeric_limits<float>::denorm_min(),
           0.0f, -0.0f, 1e-7f, 1.5e-7f, 9999999.0f, 0.00999999977648258209229f});
}

}  // namespace
