// The number form: sign position, rounding to 7 significant digits half away
// from zero on the exact value, fixed and exponent notation, whole numbers of
// 16, 32 and 64 bits.
#include "dos/number_form.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

template <class Case>
std::string case_name(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// ---------------------------------------------------------------- printed numbers

struct PrintedCase {
    const char* name;
    float value;
    const char* printed;  // as printing writes it: the number form and one blank
};

std::ostream& operator<<(std::ostream& os, const PrintedCase& c) { return os << c.name; }

class PrintedSingle : public testing::TestWithParam<PrintedCase> {};

TEST_P(PrintedSingle, IsNumberFormAndOneBlank) {
    const PrintedCase& c = GetParam();
    EXPECT_EQ(dos::number_form(c.value) + " ", c.printed);
}

INSTANTIATE_TEST_SUITE_P(
    PrintTable, PrintedSingle,
    testing::Values(
        PrintedCase{"three", 3.0f, " 3 "},
        PrintedCase{"zero", 0.0f, " 0 "},
        PrintedCase{"minus_one", -1.0f, "-1 "},
        PrintedCase{"twelve_and_a_half", 12.5f, " 12.5 "},
        PrintedCase{"three_decimals", 123.456f, " 123.456 "},
        PrintedCase{"one_million", 1000000.0f, " 1000000 "},
        PrintedCase{"rounded_to_7_digits", 1234567.8f, " 1234568 "},
        PrintedCase{"ten_million", 10000000.0f, " 1E+07 "},
        PrintedCase{"eight_digits", 12345678.0f, " 1.234568E+07 "},
        PrintedCase{"half", 0.5f, " .5 "},
        PrintedCase{"thousandth", 0.001f, " .001 "},
        PrintedCase{"smallest_fixed", 0.0000001f, " .0000001 "},
        PrintedCase{"too_small_for_fixed", 0.00000015f, " 1.5E-07 "}),
    case_name<PrintedCase>);

struct PrintedWholeCase {
    const char* name;
    std::int64_t value;
    const char* printed;
};

std::ostream& operator<<(std::ostream& os, const PrintedWholeCase& c) { return os << c.name; }

class PrintedWhole : public testing::TestWithParam<PrintedWholeCase> {};

TEST_P(PrintedWhole, ShowsAllDigits) {
    const PrintedWholeCase& c = GetParam();
    EXPECT_EQ(dos::number_form(c.value) + " ", c.printed);
}

INSTANTIATE_TEST_SUITE_P(
    PrintTable, PrintedWhole,
    testing::Values(
        PrintedWholeCase{"error_number", 52, " 52 "},
        PrintedWholeCase{"position", 384, " 384 "},
        PrintedWholeCase{"zero", 0, " 0 "},
        PrintedWholeCase{"minus_one", -1, "-1 "},
        PrintedWholeCase{"no_exponent_above_7_digits", 12345678, " 12345678 "},
        PrintedWholeCase{"beyond_32_bits", 3000000000LL, " 3000000000 "},
        PrintedWholeCase{"largest", std::numeric_limits<std::int64_t>::max(),
                         " 9223372036854775807 "},
        PrintedWholeCase{"smallest", std::numeric_limits<std::int64_t>::min(),
                         "-9223372036854775808 "}),
    case_name<PrintedWholeCase>);

// ---------------------------------------------------------------- number to text

struct FormCase {
    const char* name;
    float value;
    const char* form;
};

std::ostream& operator<<(std::ostream& os, const FormCase& c) { return os << c.name; }

class Form : public testing::TestWithParam<FormCase> {};

TEST_P(Form, OfSingle) {
    const FormCase& c = GetParam();
    EXPECT_EQ(dos::number_form(c.value), c.form);
}

// The length of a form, learned without writing it, is that of the form.
TEST_P(Form, LengthIsThatOfTheForm) {
    const FormCase& c = GetParam();
    EXPECT_EQ(dos::number_form_length(c.value), std::string_view(c.form).size());
    EXPECT_EQ(dos::number_form_length(-c.value), dos::number_form(-c.value).size());
}

// Whole numbers, the sign position, and where fixed notation gives way to
// exponent notation.
INSTANTIATE_TEST_SUITE_P(
    Notation, Form,
    testing::Values(
        FormCase{"one", 1.0f, " 1"},
        FormCase{"twelve", 12.0f, " 12"},
        FormCase{"thousand", 1000.0f, " 1000"},
        FormCase{"negative_zero", -0.0f, " 0"},
        FormCase{"largest_fast_whole", 9999999.0f, " 9999999"},
        FormCase{"negative_whole", -9999999.0f, "-9999999"},
        FormCase{"negative_fraction", -0.5f, "-.5"},
        FormCase{"negative_exponent", -12345678.0f, "-1.234568E+07"},
        FormCase{"whole_with_trailing_zeros", 120000.0f, " 120000"},
        FormCase{"zeros_after_digits_below_7", 1230000.0f, " 1230000"},
        FormCase{"point_inside", 1.5f, " 1.5"},
        FormCase{"point_after_6_digits", 123456.7f, " 123456.7"},
        FormCase{"point_first_7_digits", 0.1234567f, " .1234567"},
        FormCase{"one_leading_zero_7_digits", 0.01234567f, " 1.234567E-02"},
        FormCase{"one_leading_zero_6_digits", 0.0123456f, " .0123456"},
        FormCase{"six_leading_zeros_1_digit", 0.0000001f, " .0000001"},
        FormCase{"seven_leading_zeros", 0.00000001f, " 1E-08"},
        FormCase{"tenth", 0.1f, " .1"},
        FormCase{"third", 1.0f / 3.0f, " .3333333"},
        FormCase{"two_thirds", 2.0f / 3.0f, " .6666667"},
        FormCase{"exponent_of_whole_above_7_digits", 100000000.0f, " 1E+08"},
        FormCase{"eight_digit_whole_exact_in_float", 10000001.0f, " 1E+07"},
        FormCase{"ten_billion", 1e10f, " 1E+10"},
        FormCase{"largest_single", FLT_MAX, " 3.402823E+38"},
        FormCase{"smallest_normal", FLT_MIN, " 1.175494E-38"},
        FormCase{"smallest_subnormal", std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
        FormCase{"exponent_sign_minus", 2.5e-20f, " 2.5E-20"}),
    case_name<FormCase>);

// Rounding works on the exact value of the single and goes away from zero
// at the halfway point, carrying into a new digit when needed.
INSTANTIATE_TEST_SUITE_P(
    Rounding, Form,
    testing::Values(
        // 100000.25 and 1234566.5 are exact in a single: true halfway values.
        FormCase{"halfway_fraction_up", 100000.25f, " 100000.3"},
        FormCase{"halfway_fraction_negative", -100000.25f, "-100000.3"},
        FormCase{"halfway_even_digit_up", 1234566.5f, " 1234567"},
        FormCase{"halfway_odd_digit_up", 1234567.5f, " 1234568"},
        FormCase{"below_halfway_whole", 10000004.0f, " 1E+07"},
        FormCase{"halfway_whole_above_7_digits", 10000005.0f, " 1.000001E+07"},
        // 16777215 = 2^24 - 1: the 8th digit is 5.
        FormCase{"largest_exact_whole", 16777215.0f, " 1.677722E+07"},
        // Singles just below a power of ten whose 8th digit carries through
        // all seven 9s into a new digit.
        FormCase{"carry_fraction", 0.00999999977648258209229f, " .01"},
        FormCase{"carry_fraction_negative", -0.00999999977648258209229f, "-.01"},
        // Before the carry its 7 digits would need exponent notation.
        FormCase{"carry_into_fixed_notation", 9.99999997475242707878e-07f, " .000001"},
        FormCase{"carry_whole", 999999995904.0f, " 1E+12"},
        // Whole singles of 19 and 20 digits, the largest below 2^64, and
        // 2^64 itself (past the integer rounding).
        FormCase{"nineteen_digit_whole", 9223372036854775808.0f, " 9.223372E+18"},
        FormCase{"largest_whole_below_2_64", 18446742974197923840.0f, " 1.844674E+19"},
        FormCase{"whole_2_64", 18446744073709551616.0f, " 1.844674E+19"},
        FormCase{"whole_8th_digit_5", 1000000520192.0f, " 1.000001E+12"},
        FormCase{"whole_8th_digit_4", 1000000454656.0f, " 1E+12"},
        // The single next above 1 is 1.000000476837...: its 8th digit is 4,
        // even though rounding it to 8 digits first would make that a 5.
        FormCase{"eighth_digit_4_then_7", 1.00000047683715820312f, " 1"},
        FormCase{"eighth_digit_5_rounds_up", 1.00000059604644775391f, " 1.000001"},
        FormCase{"float_of_0_001_rounds_to_it", 0.001f, " .001"}),
    case_name<FormCase>);

TEST(FormOfNonFinite, HasSignPositionAndNoDigits) {
    const float inf = std::numeric_limits<float>::infinity();
    const std::string positive = dos::number_form(inf);
    const std::string negative = dos::number_form(-inf);
    const std::string nan = dos::number_form(std::numeric_limits<float>::quiet_NaN());
    ASSERT_FALSE(positive.empty());
    ASSERT_FALSE(negative.empty());
    ASSERT_FALSE(nan.empty());
    EXPECT_EQ(positive[0], ' ');
    EXPECT_EQ(negative[0], '-');
    EXPECT_EQ(positive.find_first_of("0123456789"), std::string::npos);
    EXPECT_EQ(nan.find_first_of("0123456789"), std::string::npos);
}

// The console prints a whole single below ten million as that whole number:
// the two forms must be the same, at every length and both signs.
TEST(FormOfWholeSingle, IsTheFormOfTheWholeNumber) {
    std::vector<float> values = {0.0f, -0.0f, 9999999.0f, -9999999.0f, 8388608.0f, 16.0f};
    for (float v = 1; v < 10000000.0f; v = v * 3 + 1) {
        values.push_back(v);
        values.push_back(-v);
    }
    for (int v = 0; v < 2000; ++v) values.push_back(static_cast<float>(v));
    for (const float v : values)
        EXPECT_EQ(dos::number_form(v), dos::number_form(static_cast<std::int64_t>(v))) << v;
}

// ---------------------------------------------------------------- appending

TEST(AppendNumberForm, AppendsBehindExistingText) {
    std::string out = "a=";
    dos::append_number_form(out, 12.5f);
    out += ",b=";
    dos::append_number_form(out, std::int64_t{-7});
    out += ",c=";
    dos::append_number_form(out, 12345678.0f);
    EXPECT_EQ(out, "a= 12.5,b=-7,c= 1.234568E+07");
}

TEST(AppendNumberForm, UsesCapacityAlreadyThere) {
    std::string out;
    out.reserve(64);
    const char* storage = out.data();
    dos::append_number_form(out, -1.234568e-20f);
    dos::append_number_form(out, std::int64_t{9223372036854775807});
    dos::append_number_form(out, 3.0f);
    EXPECT_EQ(out.data(), storage);
    EXPECT_EQ(out, "-1.234568E-20 9223372036854775807 3");
}

// ---------------------------------------------------------------- whole singles

// The short path for whole singles below 10000000 and the general one agree
// with the int64 form wherever a single holds the whole number exactly.
TEST(WholeSingles, PrintLikeWholeNumbers) {
    for (std::int64_t v = -70000; v <= 70000; ++v) {
        ASSERT_EQ(dos::number_form(static_cast<float>(v)), dos::number_form(v)) << v;
    }
    for (std::int64_t v = 9999000; v <= 9999999; ++v) {
        ASSERT_EQ(dos::number_form(static_cast<float>(v)), dos::number_form(v)) << v;
        ASSERT_EQ(dos::number_form(static_cast<float>(-v)), dos::number_form(-v)) << v;
    }
}

}  // namespace
