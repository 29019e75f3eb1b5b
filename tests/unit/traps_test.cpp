// Error traps: a failing step is abandoned and the run goes on; special traps
// cover one operation; failing tests count as held; unhandled errors and
// errors raised while handling one are fatal.
#include "dos/traps.h"

#include <gtest/gtest.h>

#include <regex>
#include <vector>

#include "dos/channel_table.h"
#include "errors/error.h"
#include "temp_dir.h"

namespace {

using dos::raise_error;
using dos::Traps;

// Each test starts with a recording trap armed, so it can check both what ran and which error
// numbers reached that trap.
class TrapsTest : public ::testing::Test {
protected:
    void SetUp() override {
        traps.arm([this](int n) { handled.push_back(n); });
    }
    Traps traps;
    std::vector<int> handled;
};

TEST_F(TrapsTest, AFailingStepIsAbandonedAndTheNextStepRuns) {
    std::vector<int> done;
    EXPECT_FALSE(traps.step([&] {
        // The raise leaves the step at once, so the 1 below is never pushed and `done` ends as
        // {2}.
        raise_error(62);
        done.push_back(1);
    }));
    EXPECT_TRUE(traps.step([&] { done.push_back(2); }));
    EXPECT_EQ(done, std::vector<int>{2});
    EXPECT_EQ(handled, std::vector<int>{62});
}

TEST_F(TrapsTest, AValueWhoseComputationFailedKeepsWhatItHeld) {
    // The lambda compiles without a return statement because raise_error does not return. The
    // error leaves while the right-hand side is still being evaluated, before the assignment
    // touches `target`.
    auto failing_value = []() -> std::string { raise_error(5); };
    std::string target = "old";
    traps.step([&] { target = failing_value(); });
    EXPECT_EQ(target, "old");
}

TEST_F(TrapsTest, ASpecialTrapReplacesTheArmedOneForOneOperationOnly) {
    std::vector<int> special;
    // 53 must reach only the trap passed here, and 61 from the next step only the armed one.
    traps.step([&](int n) { special.push_back(n); }, [] { raise_error(53); });
    traps.step([] { raise_error(61); });
    EXPECT_EQ(special, std::vector<int>{53});
    EXPECT_EQ(handled, std::vector<int>{61});
}

TEST_F(TrapsTest, AFailingTestCountsAsHeld) {
    // The error is still reported to the armed trap; the second call shows that a test that does
    // not fail keeps its own result.
    EXPECT_TRUE(traps.test([]() -> bool { raise_error(5); }));
    EXPECT_FALSE(traps.test([] { return false; }));
    EXPECT_EQ(handled, std::vector<int>{5});
}

TEST_F(TrapsTest, AReadingLoopOnAChannelThatIsNotOpenReadsNothing) {
    testutil::TempDir dir;
    dos::DosFileSystem fs({{'C', dir.path().string()}}, dir.path().string());
    dos::Channels channels(fs);
    EXPECT_FALSE(traps.more(channels, 1));
    EXPECT_TRUE(handled.empty());
}

TEST_F(TrapsTest, AnErrorRaisedWhileHandlingOneIsFatal) {
    // Arming again replaces the fixture's recorder. The step raises 61, its handler raises 19, and
    // the fatal error carries the later number.
    traps.arm([](int) { raise_error(19); });
    try {
        traps.step([] { raise_error(61); });
        FAIL() << "not fatal";
    } catch (const dos::FatalError& f) {
        EXPECT_EQ(f.number, 19);
    }
}

// A plain TEST, because the fixture's SetUp would arm a trap.
TEST(TrapsDisarmed, WithNoTrapArmedEveryErrorIsFatal) {
    Traps traps;
    try {
        traps.step([] { raise_error(53); });
        FAIL() << "not fatal";
    } catch (const dos::FatalError& f) {
        EXPECT_EQ(f.number, 53);
        EXPECT_TRUE(std::regex_match(f.place.text(), std::regex("[0-9A-F]{4}:[0-9A-F]{4}")));
    }
}

TEST(TrapsPlace, EachStepHasItsOwnStablePlace) {
    Traps traps;
    traps.arm([](int) {});
    traps.step([] {});
    // Taken before the second step runs, since the same Traps object then reports that step's
    // place.
    const auto first = traps.place().text();
    traps.step([] {});
    EXPECT_NE(first, traps.place().text());
}

}  // namespace
