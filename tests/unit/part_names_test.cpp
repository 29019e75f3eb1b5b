// lwsplit's part file names: the stem, ".", and the part number in whole
// decimal digits, at least three of them, so that no two parts share a name.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "splitter/splitter.h"

namespace {

struct PartName {
    std::int64_t number;
    std::string name;
};

std::string case_name(const PartName& c) { return "part_" + std::to_string(c.number); }
void PrintTo(const PartName& c, std::ostream* os) { *os << case_name(c); }

class PartNames : public ::testing::TestWithParam<PartName> {};

TEST_P(PartNames, AreTheStemAndTheWholeNumber) {
    EXPECT_EQ(lwsplit::part_file_name("MSGS", GetParam().number), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Splitter, PartNames, ::testing::Values(
    PartName{1, "MSGS.001"}, PartName{12, "MSGS.012"}, PartName{999, "MSGS.999"}, PartName{1000, "MSGS.1000"},
    PartName{9999999, "MSGS.9999999"}, PartName{10000000, "MSGS.10000000"},
    PartName{16777217, "MSGS.16777217"}, PartName{123456789012, "MSGS.123456789012"}),
    [](const auto& info) { return case_name(info.param); });

// Around the numbers where a single-precision count stops growing by one.
TEST(Splitter, NeighbouringPartNumbersNeverShareAName) {
    for (std::int64_t n : {std::int64_t(9999998), std::int64_t(16777214), std::int64_t(33554430)})
        for (std::int64_t k = n; k < n + 4; ++k)
            EXPECT_NE(lwsplit::part_file_name("M", k), lwsplit::part_file_name("M", k + 1)) << k;
}

}  // namespace
