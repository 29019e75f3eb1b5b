#include "filter/hits_ahead.h"

namespace siftweed {

HitsAhead::HitsAhead(std::unique_ptr<dos::InputChannel> reader, Ask ask)
    : reader_(std::move(reader)), ask_(std::move(ask)) {
    reader_->limit_lines(longest_line);
    worker_.emplace([this] { work(); });
}

HitsAhead::~HitsAhead() { give_up(); }

void HitsAhead::give_up() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    worker_.reset();
    gave_up_ = true;
    ready_.clear();
    batch_ = {};
    next_ = 0;
}

HitsAhead::Side HitsAhead::claim(std::uint64_t number, Side side) {
    std::uint64_t& slot = claims_[number % claims_.size()];
    if (slot / 2 != number + 1) slot = 2 * (number + 1) + (side == Side::scanner ? 1 : 0);
    return slot % 2 == 1 ? Side::scanner : Side::worker;
}

bool HitsAhead::take_batch_of(std::uint64_t index) {
    const std::uint64_t number = index / batch_lines;
    if (gave_up_ || number == own_) return false;
    // A batch cut while the worker was in it: until the worker hands over
    // the lines it answered, the scanner asks about the next ones itself.
    if (number == cut_batch_ && handed_.load(std::memory_order_acquire) == handed_at_cut_) return false;
    const std::uint64_t first = number * batch_lines;
    std::unique_lock lock(mutex_);
    for (;;) {
        while (!ready_.empty() && ready_.front().first_line < first) ready_.pop_front();
        if (!ready_.empty() && ready_.front().first_line == first) {
            batch_ = std::move(ready_.front());
            ready_.pop_front();
            next_ = 0;
            lock.unlock();
            changed_.notify_all();
            if (batch_.end_line < first + batch_lines) own_ = number;  // cut, or the last batch
            return index < batch_.end_line;
        }
        if (finished_) break;
        if (claim(number, Side::scanner) == Side::scanner) {
            own_ = number;
            return false;
        }
        // The worker is in it: the rest is the scanner's, from this line on.
        cut_.store(number, std::memory_order_relaxed);
        cut_batch_ = number;
        handed_at_cut_ = handed_.load(std::memory_order_relaxed);
        return false;
    }
    lock.unlock();
    give_up();  // the worker has ended: the rule is the scanner's alone
    return false;
}

void HitsAhead::work() {
    try {
        answer_every_batch();
    } catch (...) {
        // A failed read or no memory: the answers given
        // stand, and the scanner asks the rule itself about the lines after
        // them (and meets the same error there, if it is one of the file).
    }
    reader_.reset();  // with what it held of a long line
    {
        const std::lock_guard lock(mutex_);
        finished_ = true;
        handed_.fetch_add(1, std::memory_order_release);
    }
    changed_.notify_all();
}

void HitsAhead::answer_every_batch() {
    for (std::uint64_t number = 0;; ++number) {
        bool mine;
        {
            const std::lock_guard lock(mutex_);
            if (stop_) return;
            mine = claim(number, Side::worker) == Side::worker;
        }
        if (!read_batch(number, mine)) return;
    }
}

bool HitsAhead::read_batch(std::uint64_t number, bool answer) {
    const std::uint64_t first = number * batch_lines;
    Batch batch{first, first, reader_->consumed(), {}, {}};
    if (answer) batch.ends.reserve(batch_lines);
    bool ended = false;
    for (std::uint64_t index = first; index < first + batch_lines; ++index) {
        if (answer && cut_.load(std::memory_order_relaxed) == number) {
            answer = false;  // the scanner takes the rest
            if (!hand_over(std::move(batch))) return false;
        }
        if (reader_->at_end()) {
            ended = true;
            break;
        }
        std::string_view line;
        try {
            line = reader_->read_line();
        } catch (const dos::LineOverLimit&) {
            ended = true;  // the lines before it are answered
            break;
        }
        if (!answer) continue;
        ask_(line, index, batch.hits);
        batch.ends.push_back(reader_->consumed());
        batch.end_line = index + 1;
    }
    if (answer && !hand_over(std::move(batch))) return false;
    return !ended;
}

bool HitsAhead::hand_over(Batch batch) {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return ready_.size() < batches_ahead || stop_; });
        if (stop_) return false;
        ready_.push_back(std::move(batch));
        handed_.fetch_add(1, std::memory_order_release);
    }
    changed_.notify_all();
    return true;
}

}  // namespace siftweed
