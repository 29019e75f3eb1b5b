// Blocks of a file read once and handed on: a channel that leads puts every
// block it reads here, while a buffer is free, and a channel that follows,
// reading the same file at another pace, takes the block at its position
// from here instead of reading it again. Neither ever waits for the other:
// a leader with no free buffer reads into its own and puts nothing, and a
// follower that finds no block for its position reads the file itself. The
// two may run on different threads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace dos {

class BlockFeed {
public:
    // `buffers` buffers of `size` bytes each, each with a map of up to
    // `map_words` words beside it.
    BlockFeed(std::size_t buffers, std::size_t size, std::size_t map_words);

    // The leader: a free buffer to read into, or null.
    char* free_buffer();
    // The leader read `size` bytes at file offset `offset` into `buffer`,
    // which it had from free_buffer() and keeps using until it releases it;
    // `map`, when not null, is its map of them, `words` long, handed on too.
    void put(char* buffer, std::int64_t offset, std::size_t size, const std::uint64_t* map, std::size_t words);

    // The follower: the block that begins at file offset `offset`, if the
    // leader has put it; blocks put before it are dropped. The follower
    // keeps the bytes until it releases them.
    struct Block {
        char* data;
        std::size_t size;
        const std::uint64_t* map;  // null when the leader handed none on
    };
    std::optional<Block> take(std::int64_t offset);

    // Either side is done with a buffer it had.
    void release(char* buffer);

private:
    struct Slot {
        std::unique_ptr<char[]> bytes;
        std::unique_ptr<std::uint64_t[]> map;
        bool has_map = false;
        int holders = 0;  // the leader, the queue, the follower
        std::int64_t offset = 0;
        std::size_t size = 0;
    };
    Slot& slot_of(const char* buffer);

    std::mutex mutex_;
    std::vector<Slot> slots_;
    std::deque<Slot*> put_;  // in the order put, not yet taken
};

}  // namespace dos
