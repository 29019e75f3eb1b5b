#include "filter/status_screen.h"

#include <gtest/gtest.h>

namespace {

struct SampleCase {
    conv::Single discarded;
    int column;
};

class SampleField : public ::testing::TestWithParam<SampleCase> {};

// The count is printed from column 34: a sign position, then its digits or
// exponent form; the sample keeps one blank after its last character.
TEST_P(SampleField, StartsAfterTheCount) {
    const siftweed::Field at = siftweed::sample_field(GetParam().discarded);
    EXPECT_EQ(at.row, 11);
    EXPECT_EQ(at.column, GetParam().column);
}

INSTANTIATE_TEST_SUITE_P(DiscardedCounts, SampleField,
                         ::testing::Values(SampleCase{0, 40}, SampleCase{99999, 40}, SampleCase{100000, 42},
                                           SampleCase{999999, 42}, SampleCase{1000000, 43},
                                           SampleCase{16777216, 48}));  // " 1.677722E+07"

}  // namespace
