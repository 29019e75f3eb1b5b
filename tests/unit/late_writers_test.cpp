// The look for writers that may come late to a group file: whether anyone
// holds the file open for writing, asked of the host without leaving
// anything on the file.
#include "host/late_writers.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace {

struct OpenFile {
    explicit OpenFile(const std::string& path, int flags) : fd(::open(path.c_str(), flags | O_CLOEXEC)) {}
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd;
};

class OpenForWriting : public ::testing::Test {
protected:
    void SetUp() override { dir_.write("group.dlu", "Subject: one\r\n"); }
    std::string group() const { return dir_.file("group.dlu"); }
    testutil::TempDir dir_;
};

TEST_F(OpenForWriting, NoWriterIsSeenWhenNoneHoldsTheFile) {
    const OpenFile reader(group(), O_RDONLY);
    ASSERT_GE(reader.fd, 0);
    EXPECT_FALSE(dos::host::may_be_open_for_writing(reader.fd));
}

TEST_F(OpenForWriting, AWriterThatHoldsTheFileOpenIsSeen) {
    const OpenFile reader(group(), O_RDONLY);
    const OpenFile writer(group(), O_WRONLY | O_APPEND);
    ASSERT_GE(reader.fd, 0);
    ASSERT_GE(writer.fd, 0);
    EXPECT_TRUE(dos::host::may_be_open_for_writing(reader.fd));
}

TEST_F(OpenForWriting, ADescriptorOpenForWritingItselfCounts) {
    const OpenFile both(group(), O_RDWR);
    ASSERT_GE(both.fd, 0);
    EXPECT_TRUE(dos::host::may_be_open_for_writing(both.fd));
}

// The look leaves no lease behind: a writer that opens the file afterwards
// is not held up (a lease would refuse an open that may not wait).
TEST_F(OpenForWriting, AWriterMayOpenTheFileAfterTheLook) {
    const OpenFile reader(group(), O_RDONLY);
    ASSERT_GE(reader.fd, 0);
    ASSERT_FALSE(dos::host::may_be_open_for_writing(reader.fd));
    const OpenFile writer(group(), O_WRONLY | O_APPEND | O_NONBLOCK);
    EXPECT_GE(writer.fd, 0) << "the file is still leased";
}

}  // namespace
