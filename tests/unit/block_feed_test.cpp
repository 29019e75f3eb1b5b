// Reading shared through a block feed: a follower takes the blocks its leader
// put at its positions and reads the others itself, and neither waits. The
// leader and the follower here read two files of the same size whose lines
// differ (lines of 64 bytes, 4096 to a block), so the follower's lines show
// which blocks it took.
#include "dos/block_feed.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dos/text_channel.h"
#include "temp_dir.h"

namespace {

constexpr std::size_t line_bytes = 64;
constexpr std::size_t lines_per_block = dos::channel_buffer_size / line_bytes;
constexpr std::size_t blocks = 5;

// Line i of file `name`: its name and number, padded to 62 bytes (64 with its line end).
std::string line_of(char name, std::size_t i) {
    std::string line = std::string(1, name) + " " + std::to_string(i);
    line.resize(line_bytes - 2, '.');
    return line;
}

class SharedReading : public testing::Test {
protected:
    void SetUp() override {
        for (const char name : {'A', 'B'}) {
            std::string file;
            for (std::size_t i = 0; i < blocks * lines_per_block; ++i) file += line_of(name, i) + "\r\n";
            dir_.write(std::string(1, name), file);
        }
    }
    std::unique_ptr<dos::InputChannel> open(char name) const {
        const std::string path = dir_.file(std::string(1, name));
        return std::make_unique<dos::InputChannel>(::open(path.c_str(), O_RDONLY), path);
    }
    // A leader on file A and a follower on file B, sharing a feed of
    // `buffers` buffers.
    void share(std::size_t buffers) {
        auto feed = std::make_shared<dos::BlockFeed>(buffers, dos::channel_buffer_size,
                                                        dos::carriage_return_map_words);
        leader_ = open('A');
        follower_ = open('B');
        leader_->lead(feed);
        follower_->follow(feed);
    }
    void read_all_of_leader() {
        while (!leader_->at_end()) leader_->read_line();
    }
    // The follower's lines from line `from` on, each checked: which file
    // the first one and each block's first came from. `before(i)` runs
    // before line i is read.
    std::string sources(std::size_t from = 0, const std::function<void(std::size_t)>& before = {}) {
        std::string out;
        for (std::size_t i = from; !follower_->at_end(); ++i) {
            if (before) before(i);
            const std::string_view line = follower_->read_line();
            if (i == from || i % lines_per_block == 0) out += line.front();
            EXPECT_EQ(line.substr(1), line_of(line.front(), i).substr(1)) << "line " << i;
        }
        return out;
    }
    testutil::TempDir dir_;
    std::unique_ptr<dos::InputChannel> leader_;
    std::unique_ptr<dos::InputChannel> follower_;
};

TEST_F(SharedReading, TheFollowerTakesEveryBlockPut) {
    share(blocks + 1);
    read_all_of_leader();
    EXPECT_EQ(sources(), "AAAAA");
}

// A block with a 0 byte is handed on without the leader's map of it (the
// follower makes its own, which skips the byte); the usual ones with theirs.
TEST_F(SharedReading, ABlockWithAZeroByteIsReadRight) {
    std::string file = dir_.read("A");
    const std::size_t at = 2 * dos::channel_buffer_size + 5 * line_bytes + 10;
    file.insert(at, 1, '\0');
    file.erase(at + 1 + 20, 1);  // the same length, so the blocks stay where they were
    dir_.write("A", file);
    share(blocks + 1);
    read_all_of_leader();
    for (std::size_t i = 0; !follower_->at_end(); ++i) {
        const std::string_view line = follower_->read_line();
        std::string expected = line_of('A', i);
        if (i == 2 * lines_per_block + 5) expected.erase(20, 1);
        ASSERT_EQ(line, expected) << "line " << i;
    }
}

TEST_F(SharedReading, AFollowerAheadOfItsLeaderReadsItself) {
    share(blocks + 1);
    // The leader reads only once the follower has taken its second block.
    EXPECT_EQ(sources(0, [&](std::size_t i) { if (i == 2 * lines_per_block - 1) read_all_of_leader(); }), "BBAAA");
}

TEST_F(SharedReading, ALeaderWithoutAFreeBufferPutsNothing) {
    share(2);
    read_all_of_leader();  // two blocks put, the other three read into its own buffer
    EXPECT_EQ(sources(), "AABBB");
}

TEST_F(SharedReading, AfterSharingEachReadsAlone) {
    share(blocks + 1);
    read_all_of_leader();
    const std::size_t half = lines_per_block / 2;
    for (std::size_t i = 0; i < half; ++i) follower_->read_line();
    follower_->end_sharing();
    leader_.reset();  // the follower keeps the block it has in hand
    EXPECT_EQ(sources(half), "ABBBB");  // the rest of the block in hand, then its own reading
}

}  // namespace
