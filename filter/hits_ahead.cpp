#include "filter/hits_ahead.h"

namespace siftweed {

HitsAhead::HitsAhead(std::unique_ptr<conv::InputChannel> reader, Ask ask)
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
    std::unique_lock lock(mutex_);
    for (;;) {
        while (!ready_.empty() && ready_.front().end_line <= index) ready_.pop_front();
        if (!ready_.empty() && ready_.front().first_line <= index) {
            batch_ = std::move(ready_.front());
            ready_.pop_front();
            next_ = 0;
            lock.unlock();
            changed_.notify_all();
            return true;
        }
        if (finished_) break;
        if (claim(number, Side::scanner) == Side::scanner) {
            own_ = number;
            return false;
        }
        // The worker is in this batch: the next one is the scanner's, unless
        // the worker has begun it too.
        claim(number + 1, Side::scanner);
        changed_.wait(lock);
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
        Batch batch{number * batch_lines, number * batch_lines, reader_->consumed(), {}, {}};
        const bool more = read_batch(number, mine, batch);
        if (mine && batch.end_line > batch.first_line && !hand_over(std::move(batch))) return;
        if (!more) return;
    }
}

bool HitsAhead::read_batch(std::uint64_t number, bool answer, Batch& batch) {
    const std::uint64_t end = (number + 1) * batch_lines;
    if (answer) batch.ends.reserve(batch_lines);
    for (std::uint64_t index = number * batch_lines; index < end; ++index) {
        if (reader_->at_end()) return false;
        std::string_view line;
        try {
            line = reader_->read_line();
        } catch (const conv::LineOverLimit&) {
            return false;  // the lines before it are answered
        }
        if (!answer) continue;
        ask_(line, index, batch.hits);
        batch.ends.push_back(reader_->consumed());
        batch.end_line = index + 1;
    }
    return true;
}

bool HitsAhead::hand_over(Batch batch) {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return ready_.size() < batches_ahead || stop_; });
        if (stop_) return false;
        ready_.push_back(std::move(batch));
    }
    changed_.notify_all();
    return true;
}

}  // namespace siftweed
