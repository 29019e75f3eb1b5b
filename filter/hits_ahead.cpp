#include "filter/hits_ahead.h"

namespace siftweed {

HitsAhead::HitsAhead(std::unique_ptr<conv::InputChannel> reader, Ask ask)
    : reader_(std::move(reader)), ask_(std::move(ask)) {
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

bool HitsAhead::next_batch(std::uint64_t index) {
    if (gave_up_) return false;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !ready_.empty() || finished_; });
            if (ready_.empty()) break;  // the worker has ended before this line
            batch_ = std::move(ready_.front());
            ready_.pop_front();
        }
        changed_.notify_all();
        next_ = 0;
        if (index < batch_.end_line) return true;
    }
    give_up();
    return false;
}

void HitsAhead::work() {
    try {
        answer_every_line();
    } catch (...) {
        // A failed read or no memory: the answers given stand, and the
        // scanner asks the rule itself about the lines after them (and
        // meets the same error there, if it is one of the file).
    }
    {
        const std::lock_guard lock(mutex_);
        finished_ = true;
    }
    changed_.notify_all();
}

void HitsAhead::answer_every_line() {
    std::uint64_t index = 0;
    Batch batch{0, 0, reader_->consumed(), {}, {}};
    while (!reader_->at_end()) {
        ask_(reader_->read_line(), index, batch.hits);
        batch.ends.push_back(reader_->consumed());
        if (++index - batch.first_line == batch_lines) {
            batch.end_line = index;
            if (!hand_over(std::move(batch))) return;
            batch = Batch{index, index, reader_->consumed(), {}, {}};
        }
    }
    batch.end_line = index;
    hand_over(std::move(batch));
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
