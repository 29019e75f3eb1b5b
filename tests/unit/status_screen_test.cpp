#include "filter/status_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <string>

namespace {

struct SampleCase {
    dos::Single discarded;
    int column;
};

std::string case_name(const SampleCase& c) {
    return std::to_string(static_cast<long>(c.discarded)) + "_discarded";
}
void PrintTo(const SampleCase& c, std::ostream* os) { *os << case_name(c); }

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
                                           SampleCase{16777216, 48}),  // " 1.677722E+07"
                         [](const auto& info) { return case_name(info.param); });

// The position, retained and discarded fields held back, against every
// value printed when it is given: whenever anything else is printed (a
// sample, as a kill in message mode prints it), every 64 lines, and at the
// end, the screen, its colours and the cursor are the same. Kills come as
// line mode makes them (the count and a blank sample field) and as message
// mode does, with or without a sample. Retained and discarded counts cross
// ten million, from where their form grows and shrinks again (1E+07,
// 1.000001E+07, ..., 1.00001E+07), and discarded counts cross a hundred
// thousand, where the sample field moves on.
TEST(ProgressFields, LookAsIfEveryValueWasPrintedWheneverTheScreenCanBeSeen) {
    std::mt19937 r(5);
    for (int run = 0; run < 200; ++run) {
        const auto held_screen = dos::Console::for_test(""), eager_screen = dos::Console::for_test("");
        dos::Console& held = *held_screen;
        dos::Console& eager = *eager_screen;
        siftweed::draw_status_screen(held);
        siftweed::draw_status_screen(eager);
        auto same = [&](int step) {
            const dos::ScreenModel& a = held.model();
            const dos::ScreenModel& b = eager.model();
            ASSERT_EQ(a.dump(), b.dump()) << "run " << run << ", step " << step;
            for (int row = 1; row <= dos::ScreenModel::rows; ++row)
                for (int column = 1; column <= dos::ScreenModel::columns; ++column)
                    ASSERT_TRUE(a.cell(row, column) == b.cell(row, column))
                        << "run " << run << ", step " << step << ", cell " << row << "," << column;
            ASSERT_EQ(a.row(), b.row()) << "run " << run << ", step " << step;
            ASSERT_EQ(a.column(), b.column()) << "run " << run << ", step " << step;
        };
        std::optional<siftweed::ProgressFields> fields(std::in_place, held);
        std::int64_t bytes = 0;
        dos::Single retained = r() % 2 ? 0.0f : 9999900.0f + static_cast<float>(r() % 90);
        const float discarded_from[] = {0.0f, 99990.0f, 9999990.0f};
        dos::Single discarded = discarded_from[r() % 3];
        int lines_unseen = 0;
        // Kills now and then, or seldom (a long message read on after its kill).
        const unsigned kill_rarity = run % 2 ? 10 : 500;
        for (int step = 0; step < 400; ++step) {
            const bool kill = r() % kill_rarity == 0;
            if (!kill && r() % 2) {
                bytes += 128 * static_cast<std::int64_t>(r() % 3);
                fields->position(bytes);
                siftweed::show(eager, siftweed::field::position, bytes);
                if (++lines_unseen == 64) {
                    ASSERT_NO_FATAL_FAILURE(same(step));
                    lines_unseen = 0;
                }
            } else if (!kill) {
                retained += 1;
                fields->retained(retained);
                siftweed::show(eager, siftweed::field::retained, retained);
            } else {
                discarded += 1;
                fields->discarded(discarded);
                siftweed::show(eager, siftweed::field::discarded, discarded);
                siftweed::show(eager, siftweed::sample_field(discarded), siftweed::sample_blank);
                if (r() % 3 == 0) {  // a kill with its sample, seen at once
                    fields->settle();
                    lines_unseen = 0;
                    for (dos::Console* screen : {&held, &eager})
                        siftweed::show(*screen, siftweed::sample_field(discarded), "BUY NOW");
                    ASSERT_NO_FATAL_FAILURE(same(step));
                }
            }
        }
        fields.reset();
        ASSERT_NO_FATAL_FAILURE(same(-1));
    }
}

}  // namespace
