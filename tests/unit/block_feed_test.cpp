// Reading shared through a block feed: a follower takes the blocks its leader
// put at its positions and reads the others itself, and neither waits. The
// leader and the follower here read two files of the same size whose lines
// differ (lines of 64 bytes, 4096 to a block), so the follower's lines show
// which blocks it took.
#include "conventions/block_feed.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "conventions/channel.h"
#include "temp_dir.h"

namespace {

constexpr std::size_t line_bytes = 64;
constexpr std::size_t lines_per_block = conv::channel_buffer_size / line_bytes;
constexpr std::size_t blocks = 5;

// Line i of file `name`: its name, its number, padded to 62 bytes, CR LF.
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
    std::unique_ptr<conv::InputChannel> open(char name) const {
        const std::string path = dir_.file(std::string(1, name));
        return std::make_unique<conv::InputChannel>(::open(path.c_str(), O_RDONLY), path);
    }
    // Which file each block of the follower's lines came from.
    static std::string sources(conv::InputChannel& in) {
        std::string out;
        for (std::size_t i = 0; !in.at_end(); ++i) {
            const std::string_view line = in.read_line();
            if (i % lines_per_block == 0) out += line.front();
            EXPECT_EQ(line.substr(1), line_of(line.front(), i).substr(1)) << "line " << i;
        }
        return out;
    }
    static void read_all(conv::InputChannel& in) {
        while (!in.at_end()) in.read_line();
    }
    testutil::TempDir dir_;
};

TEST_F(SharedReading, TheFollowerTakesEveryBlockPut) {
    auto feed = std::make_shared<conv::BlockFeed>(blocks + 1, conv::channel_buffer_size);
    auto leader = open('A');
    auto follower = open('B');
    leader->lead(feed);
    follower->follow(feed);
    read_all(*leader);
    EXPECT_EQ(sources(*follower), "AAAAA");
}

TEST_F(SharedReading, AFollowerAheadOfItsLeaderReadsItself) {
    auto feed = std::make_shared<conv::BlockFeed>(blocks + 1, conv::channel_buffer_size);
    auto leader = open('A');
    auto follower = open('B');
    leader->lead(feed);
    follower->follow(feed);
    std::string seen;
    for (std::size_t i = 0; !follower->at_end(); ++i) {
        if (i == 2 * lines_per_block - 1) read_all(*leader);  // behind until the third block
        const std::string_view line = follower->read_line();
        if (i % lines_per_block == 0) seen += line.front();
    }
    EXPECT_EQ(seen, "BBAAA");
}

TEST_F(SharedReading, ALeaderWithoutAFreeBufferPutsNothing) {
    auto feed = std::make_shared<conv::BlockFeed>(2, conv::channel_buffer_size);
    auto leader = open('A');
    auto follower = open('B');
    leader->lead(feed);
    follower->follow(feed);
    read_all(*leader);  // two blocks put, the other three read into its own buffer
    EXPECT_EQ(sources(*follower), "AABBB");
}

TEST_F(SharedReading, AfterSharingEachReadsAlone) {
    auto feed = std::make_shared<conv::BlockFeed>(blocks + 1, conv::channel_buffer_size);
    auto leader = open('A');
    auto follower = open('B');
    leader->lead(feed);
    follower->follow(feed);
    read_all(*leader);
    const std::size_t half = lines_per_block / 2;
    for (std::size_t i = 0; i < half; ++i) follower->read_line();
    follower->end_sharing();
    leader.reset();  // the follower keeps the block it has in hand
    std::string seen;
    for (std::size_t i = half; !follower->at_end(); ++i) {
        const std::string_view line = follower->read_line();
        if (i == half || i % lines_per_block == 0) seen += line.front();
        EXPECT_EQ(line.substr(1), line_of(line.front(), i).substr(1)) << "line " << i;
    }
    EXPECT_EQ(seen, "ABBBB");  // the rest of the block in hand, then its own reading
}

}  // namespace
