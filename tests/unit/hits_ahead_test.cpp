// Hits found ahead, shared between the worker and the scanner: whichever side
// is slower, every line is judged exactly once, by the side that had it, and
// the judgements are those of asking the rule about every line in order; the
// scanner takes over the rest of a batch rather than wait for the worker.
#include "filter/hits_ahead.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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
    std::unique_ptr<conv::InputChannel> open_group() const {
        return std::make_unique<conv::InputChannel>(::open(dir_.file("group").c_str(), O_RDONLY), dir_.file("group"));
    }

    // Reads every line as the scanner does, taking the worker's answer where
    // there is one and asking itself elsewhere; `pause` is the scanner's
    // cost per batch (none: it waits until the worker has asked about the
    // batch's lines before it, up to `answered`), `worker_pause` the worker's.
    void read_all(std::chrono::milliseconds pause, std::chrono::milliseconds worker_pause,
                  std::uint64_t answered = lines) {
        HitsAhead ahead(open_group(), [&](std::string_view line, std::uint64_t index, std::vector<LineHit>& out) {
            if (index % HitsAhead::batch_lines == 0) std::this_thread::sleep_for(worker_pause);
            ++by_worker_;
            if (has_hit(line)) out.push_back({index, siftweed::Hit{siftweed::KillListId::global, 0}});
        });
        const auto in = open_group();
        for (std::uint64_t index = 0; !in->at_end(); ++index) {
            if (index % HitsAhead::batch_lines == 0) {
                if (pause.count() > 0) std::this_thread::sleep_for(pause);
                else wait_until_asked(std::min(index + HitsAhead::batch_lines, answered));
            }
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

    // However loaded the machine: the worker has asked about `count` lines.
    void wait_until_asked(std::uint64_t count) const {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (by_worker_.load() < count && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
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

    // Batches whose first lines the worker answered and whose rest the
    // scanner judged.
    int batches_shared() const {
        int shared = 0;
        for (std::uint64_t b = 0; b < batches; ++b) {
            const auto from = by_worker_in_batch_.begin() + static_cast<std::ptrdiff_t>(b * HitsAhead::batch_lines);
            const auto to = from + static_cast<std::ptrdiff_t>(HitsAhead::batch_lines);
            shared += *from && std::find(from, to, false) != to;
        }
        return shared;
    }
};

TEST_F(SharedAsking, ASlowWorkerLeavesBatchesToTheScanner) {
    read_all(std::chrono::milliseconds(10), std::chrono::milliseconds(40));
    expect_every_line_judged_right();
    EXPECT_GT(taken_, 0u);
    EXPECT_GT(by_scanner_, 0u);
    EXPECT_LT(by_worker_.load(), lines) << "the worker asked about lines the scanner judged";
    EXPECT_GT(batches_shared(), 0) << "the scanner waited for whole batches";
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
