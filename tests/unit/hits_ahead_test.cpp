// Hits found ahead, shared between the worker and the scanner: whichever side
// is slower, every line is judged exactly once, by the side that had it, and
// the judgements are those of asking the rule about every line in order; the
// scanner takes over the rest of a batch rather than wait for the worker, and
// takes the worker's answers for the lines it has not come to when they come.
#include "filter/hits_ahead.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"

namespace {

using siftweed::AheadAnswer;
using siftweed::HitsAhead;
using siftweed::LineHit;

constexpr std::uint64_t batches = 10;
constexpr std::uint64_t lines = batches * HitsAhead::batch_lines;

bool has_hit(std::string_view line) { return line.find("hit") != std::string_view::npos; }

// Line `long_line` is longer than the worker holds.
constexpr std::uint64_t long_line = 3 * HitsAhead::batch_lines + 5;

class SharedAsking : public testing::Test {
protected:
    void SetUp() override { write_group(false); }
    void write_group(bool with_long_line) {
        std::string file;
        for (std::uint64_t i = 0; i < lines; ++i) {
            file += "line " + std::to_string(i) + (i % 7 == 0 ? " hit" : "");
            if (with_long_line && i == long_line) file += std::string(HitsAhead::longest_line + 1, 'x');
            file += "\r\n";
        }
        dir_.write("group", file);
    }
    std::unique_ptr<dos::InputChannel> open_group() const {
        return std::make_unique<dos::InputChannel>(::open(dir_.file("group").c_str(), O_RDONLY), dir_.file("group"));
    }

    // Reads every line as the scanner does, taking the worker's answer where
    // there is one and asking itself elsewhere; `pause` is the scanner's
    // cost per batch (none: it waits until the worker has handed over the
    // batch, of which it answers the lines before `answered`), `worker_pause`
    // the worker's from its second batch on. `at_line`, when given, is called
    // before the scanner reads each line.
    void read_all(std::chrono::milliseconds pause, std::chrono::milliseconds worker_pause,
                  std::uint64_t answered = lines,
                  const std::function<void(HitsAhead&, std::uint64_t)>& at_line = nullptr) {
        HitsAhead ahead(open_group(), [&](std::string_view line, std::uint64_t index, std::vector<LineHit>& out) {
            if (index % HitsAhead::batch_lines == 0 && index > 0) std::this_thread::sleep_for(worker_pause);
            if (index == gate_line_) {
                at_gate_ = true;
                wait_until([&] { return gate_open_.load(); }, std::chrono::seconds(10));
            }
            ++by_worker_;
            if (has_hit(line)) out.push_back({index, siftweed::Hit{siftweed::KillListId::global, 0}});
        });
        const auto in = open_group();
        for (std::uint64_t index = 0; !in->at_end(); ++index) {
            if (index % HitsAhead::batch_lines == 0) {
                if (pause.count() > 0) std::this_thread::sleep_for(pause);
                else if (!at_line) wait_until_handed(ahead, std::min(index, answered) / HitsAhead::batch_lines + 1);
            }
            if (at_line) at_line(ahead, index);
            const std::int64_t at = in->consumed();
            const std::string_view line = in->read_line();
            if (const std::optional<AheadAnswer> a = ahead.answer(index, at, in->consumed())) {
                ++taken_;
                judged_.push_back(!a->empty());
                by_worker_in_batch_.push_back(true);
            } else {
                ++by_scanner_;
                judged_.push_back(has_hit(line));
                by_worker_in_batch_.push_back(false);
            }
        }
    }

    // However loaded the machine: until `done()`, for at most `most`.
    template <class Done>
    static void wait_until(Done done, std::chrono::seconds most = std::chrono::seconds(20)) {
        const auto give_up = std::chrono::steady_clock::now() + most;
        while (!done() && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The worker has handed over `count` batches (or ended after count - 1).
    static void wait_until_handed(const HitsAhead& ahead, std::uint64_t count) {
        wait_until([&] { return ahead.handed() >= count; });
    }

    void expect_every_line_judged_right() const {
        ASSERT_EQ(judged_.size(), lines);
        for (std::uint64_t i = 0; i < lines; ++i) ASSERT_EQ(judged_[i], i % 7 == 0) << "line " << i;
        EXPECT_EQ(taken_ + by_scanner_, lines);
    }

    testutil::TempDir dir_;
    std::atomic<std::uint64_t> by_worker_{0};
    std::uint64_t taken_ = 0;
    std::uint64_t by_scanner_ = 0;
    std::vector<bool> judged_;
    std::vector<bool> by_worker_in_batch_;
    // The worker stops before asking about this line until the gate opens.
    std::uint64_t gate_line_ = UINT64_MAX;
    std::atomic<bool> at_gate_{false};
    std::atomic<bool> gate_open_{false};
};

// The worker answers the first batch before the scanner comes to it, then
// takes far longer over each batch than the scanner.
TEST_F(SharedAsking, ASlowWorkerLeavesBatchesToTheScanner) {
    read_all(std::chrono::milliseconds(10), std::chrono::milliseconds(40), lines, [](HitsAhead& ahead, std::uint64_t index) {
        if (index == 0) wait_until_handed(ahead, 1);
    });
    expect_every_line_judged_right();
    EXPECT_GE(taken_, HitsAhead::batch_lines);
    EXPECT_GT(by_scanner_, 0u);
    EXPECT_LT(by_worker_.load(), lines) << "the worker asked about lines the scanner judged";
}

// The scanner comes to a batch the worker is in, held at its line 1000: it
// asks about that batch's first line itself, and once the worker has handed
// over what it answered, takes those answers for the lines after it; the
// rest of the batch is the scanner's.
TEST_F(SharedAsking, TheScannerGoesOnUntilTheWorkerHandsOver) {
    constexpr std::uint64_t first = 2 * HitsAhead::batch_lines;
    gate_line_ = first + 1000;
    read_all(std::chrono::milliseconds(0), std::chrono::milliseconds(0), lines, [&](HitsAhead& ahead, std::uint64_t index) {
        if (index < first) wait_until_handed(ahead, index / HitsAhead::batch_lines + 1);
        if (index == first) wait_until([&] { return at_gate_.load(); });
        if (index == first + 1) {
            const std::uint64_t handed = ahead.handed();
            gate_open_ = true;
            wait_until_handed(ahead, handed + 1);
        }
    });
    expect_every_line_judged_right();
    EXPECT_FALSE(by_worker_in_batch_[first]) << "the scanner waited for the worker";
    for (std::uint64_t i = first + 1; i <= first + 1000; ++i) ASSERT_TRUE(by_worker_in_batch_[i]) << "line " << i;
    for (std::uint64_t i = first + 1001; i < first + HitsAhead::batch_lines; ++i)
        ASSERT_FALSE(by_worker_in_batch_[i]) << "line " << i;
}

TEST_F(SharedAsking, AFastWorkerAnswersEveryLine) {
    read_all(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    expect_every_line_judged_right();
    EXPECT_EQ(taken_, lines);
    EXPECT_EQ(by_worker_.load(), lines);
}

// The scanner holds that line whole; the worker ends there rather than hold
// it too, and the scanner judges the lines from there on.
TEST_F(SharedAsking, ALineTooLongForTheWorkerEndsIt) {
    write_group(true);
    read_all(std::chrono::milliseconds(0), std::chrono::milliseconds(0), long_line);
    expect_every_line_judged_right();
    EXPECT_EQ(taken_, long_line);
    EXPECT_EQ(by_worker_.load(), long_line);
}

}  // namespace
