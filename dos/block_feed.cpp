/*
 * Passes blocks from a leading reader to a following one through a fixed set of buffers, guarded
 * by one mutex. A buffer is reused only when its holder count is back at zero: free_buffer() makes
 * it 1, put() 2, take() leaves it as it is, and the two releases bring it to 0.
 */
#include "dos/block_feed.h"

#include <cstring>

namespace dos {

// The vector never changes size afterwards, so the queue's Slot pointers stay valid.
BlockFeed::BlockFeed(std::size_t buffers, std::size_t size, std::size_t map_words) : slots_(buffers) {
    for (Slot& slot : slots_) {
        slot.bytes.reset(new char[size]);
        slot.map.reset(new std::uint64_t[map_words]);
    }
}

BlockFeed::Slot& BlockFeed::slot_of(const char* buffer) {
    for (Slot& slot : slots_)
        if (slot.bytes.get() == buffer) return slot;
    std::abort();  // not one of the feed's buffers
}

char* BlockFeed::free_buffer() {
    const std::lock_guard lock(mutex_);
    for (Slot& slot : slots_) {
        if (slot.holders == 0) {
            slot.holders = 1;
            return slot.bytes.get();
        }
    }
    return nullptr;
}

void BlockFeed::put(char* buffer, std::int64_t offset, std::size_t size, const std::uint64_t* map,
                    std::size_t words) {
    const std::lock_guard lock(mutex_);
    Slot& slot = slot_of(buffer);
    slot.offset = offset;
    slot.size = size;
    slot.has_map = map != nullptr;
    if (map) std::memcpy(slot.map.get(), map, words * sizeof *map);
    ++slot.holders;
    put_.push_back(&slot);
}

std::optional<BlockFeed::Block> BlockFeed::take(std::int64_t offset) {
    const std::lock_guard lock(mutex_);
    // With blocks at 0, 4096 and 8192 queued, take(4096) drops the first and hands out the second;
    // take(5000) would drop both and leave 8192.
    while (!put_.empty() && put_.front()->offset < offset) {
        --put_.front()->holders;
        put_.pop_front();
    }
    if (put_.empty() || put_.front()->offset != offset) return std::nullopt;
    Slot& slot = *put_.front();
    put_.pop_front();  // the queue's hold becomes the follower's
    return Block{slot.bytes.get(), slot.size, slot.has_map ? slot.map.get() : nullptr};
}

void BlockFeed::release(char* buffer) {
    const std::lock_guard lock(mutex_);
    --slot_of(buffer).holders;
}

}  // namespace dos
