// Hits found ahead: while the scanner goes through the lines of a large group
// file and its sinks write them out, a worker on another processor reads the
// same file a second time, a little ahead, and asks the hit rule about each
// line. The scanner then only looks the answers up.
//
// The lines are taken in batches of a fixed number. The worker answers the
// batches it claims; the scanner never waits for one where it can work
// instead. It asks the rule itself about a batch the worker has not begun
// (claiming it, so that the worker only reads over its lines), and of the
// batch the worker is in, it asks about the rest itself: the worker, told
// so, hands over what it has answered and goes on with the next batch, and
// the scanner takes those answers for the lines it has not yet come to (it
// never waits for them: the worker may be in the middle of a read). So a
// list that costs more to search than the lines cost to write out is
// searched on both processors, in shares that follow what each has time
// for. The rule must allow that: first hits only read the matchers, and the
// worker brings a scratch of its own for every hit.
//
// The worker's answers are taken only while they fit the scanner's reading:
// each line must begin and end where the scanner's does, and every hit must
// name a kill text that occurs in the scanner's line (the caller checks
// that). A file changed between the two readings can therefore never lose a
// line to a kill text it does not hold; once an answer does not fit, the
// worker is stopped and the scanner asks the rule itself from that line on.
// Only a line changed in place, to one of the same length, can keep the
// worker's "no hit": as if it had changed just after the scanner read it.
#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "dos/text_channel.h"
#include "program/worker.h"
#include "filter/kill_lists.h"

namespace siftweed {

// A hit of the line with this index (0 for the first line read).
struct LineHit {
    std::uint64_t line;
    Hit hit;
};

// The hits the worker found on one line, in the order the rule gave them.
struct AheadAnswer {
    const LineHit* begin = nullptr;
    const LineHit* end = nullptr;
    bool empty() const { return begin == end; }
};

class HitsAhead {
public:
    // Asks the rule about one line, on the worker: appends its hits, each
    // with the line's index, to `out`.
    using Ask = std::function<void(std::string_view line, std::uint64_t index, std::vector<LineHit>& out)>;

    // Starts the worker on `reader`, a reader of the file from the byte the
    // scanner begins at.
    HitsAhead(std::unique_ptr<dos::InputChannel> reader, Ask ask);
    ~HitsAhead();  // stops the worker and waits for it
    HitsAhead(const HitsAhead&) = delete;
    HitsAhead& operator=(const HitsAhead&) = delete;

    // The worker's answer for line `index`, which the scanner read from
    // byte `at` of the file up to `end`; lines are asked about in rising
    // order, some may be left out. None when the scanner is to ask the rule
    // itself: the line is in a batch it has claimed, the worker has ended
    // before the line, or it read the line elsewhere in the file or of
    // another length (then the worker is stopped, for good).
    std::optional<AheadAnswer> answer(std::uint64_t index, std::int64_t at, std::int64_t end) {
        if (index >= batch_.end_line && !take_batch_of(index)) return std::nullopt;
        const std::size_t k = index - batch_.first_line;
        if ((k == 0 ? batch_.first_byte : batch_.ends[k - 1]) != at || batch_.ends[k] != end) {
            give_up();
            return std::nullopt;
        }
        const std::vector<LineHit>& hits = batch_.hits;
        while (next_ < hits.size() && hits[next_].line < index) ++next_;
        const std::size_t first = next_;
        while (next_ < hits.size() && hits[next_].line == index) ++next_;
        return AheadAnswer{hits.data() + first, hits.data() + next_};
    }

    // Stops the worker and waits for it: its answers do not fit.
    void give_up();

    // How many batches the worker has handed over, and one more once it has
    // ended: lets a test know that an answer is there to be taken.
    std::uint64_t handed() const { return handed_.load(std::memory_order_acquire); }

    // A line longer than this ends the worker: the scanner holds each line
    // whole once, and the worker would hold it a second time.
    static constexpr std::size_t longest_line = 1 << 20;
    // Lines in one batch, and answered batches the worker may be ahead.
    static constexpr std::uint64_t batch_lines = 2048;
    static constexpr std::size_t batches_ahead = 4;

private:
    struct Batch {
        std::uint64_t first_line = 0;
        std::uint64_t end_line = 0;  // one past its last line
        std::int64_t first_byte = 0;
        std::vector<std::int64_t> ends;  // where each line ends in the file
        std::vector<LineHit> hits;
    };
    enum class Side { worker, scanner };

    // Makes the worker's answers of the batch of line `index` the ones in
    // hand; false when the scanner is to ask the rule itself about it.
    bool take_batch_of(std::uint64_t index);
    void work();
    void answer_every_batch();
    // Reads the lines of batch `number`, asking about each while `answer`
    // and the scanner has not cut the batch, and hands over what was
    // answered. False at the end of the data or when the worker is to stop.
    bool read_batch(std::uint64_t number, bool answer);
    // Hands a batch over; false when the worker is to stop.
    bool hand_over(Batch batch);
    // Claims batch `number` for `side` unless the other side has it; which
    // side has it then. Under mutex_.
    Side claim(std::uint64_t number, Side side);

    std::unique_ptr<dos::InputChannel> reader_;
    Ask ask_;
    // The scanner's side.
    Batch batch_;           // the worker's batch in hand
    std::size_t next_ = 0;  // its first hit not yet passed
    std::uint64_t own_ = UINT64_MAX;  // the last batch the scanner asks about itself, in whole or in part
    std::uint64_t cut_batch_ = UINT64_MAX;  // the last batch it cut, ...
    std::uint64_t handed_at_cut_ = 0;       // ... and how many the worker had handed over then
    bool gave_up_ = false;

    // Between the two, under mutex_.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Batch> ready_;
    // Who has claimed batch n: slot n % claims_.size() holds 2 (n + 1) plus
    // 1 for the scanner; the worker is never that many batches ahead.
    std::array<std::uint64_t, 64> claims_{};
    bool finished_ = false;
    bool stop_ = false;
    std::atomic<std::uint64_t> handed_{0};           // batches handed over, and the end
    std::atomic<std::uint64_t> cut_{UINT64_MAX};     // the batch whose rest the scanner takes
    std::optional<dos::Worker> worker_;  // last: it goes first
};

}  // namespace siftweed
