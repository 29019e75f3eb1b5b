// siftweed's group stage from end to end, where a group file cannot be
// rewritten: it is never lost.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"
#include "siftweed_filter.h"

namespace e2e {
namespace {

// ---------------------------------------------------------------------------
// A group file is never lost: when the work file or the spill file cannot be
// written, the group is abandoned with its error number shown, its file stays
// as it was, and the next group is processed. The group list names the
// failing group twice, around one that succeeds, so that the failing group
// is also the last one on the screen.

class SiftweedFilterNeverLose : public SiftweedFilter {
protected:
    const Lines group_list{"big.dlu", "next.dlu", "big.dlu"};
    const std::string next_group = crlf({"spam", ".", "spam", "."});

    void prepare(const std::string& big) {
        write("siftweed.grp", crlf(group_list));
        write("siftweed.dat", crlf({"spam"}));
        write("NEWS/BIG.DLU", big);
        write("NEWS/NEXT.DLU", next_group);
    }

    void expect_abandoned(const RunResult& result, const std::string& big, int error,
                          const std::vector<std::string>& news_left) {
        EXPECT_EQ(result.status, 2);  // a group left as it was is told
        EXPECT_EQ(read("NEWS/BIG.DLU"), big);
        EXPECT_EQ(names("NEWS"), news_left);  // NEXT.DLU was emptied and deleted
        EXPECT_TRUE(exists("next.khf"));
        EXPECT_FALSE(exists("big.khf"));
        expect_fields(result, {{name_field, "big.dlu"},
                               {error_field, " " + std::to_string(error)},
                               {cleaning_field, ""}});
        expect_no_work_files();
    }
};

TEST_F(SiftweedFilterNeverLose, SpillFileCannotBeCreated) {
    // Exactly 1000 lines: the last one fills the buffer.
    const std::string big = repeat_lines("line ", 1, 999) + ".\r\n";
    prepare(big);
    fs::create_directory(path("NEWS/siftweed.tmp"));

    const RunResult result = run_lw({"DIR[C:\\NEWS]"});

    expect_abandoned(result, big, 75, {"BIG.DLU", "siftweed.tmp"});
}

class SiftweedFilterDiskFull : public SiftweedFilterNeverLose {
protected:
    void SetUp() override {
        SiftweedFilterNeverLose::SetUp();
        if (::geteuid() != 0) GTEST_SKIP() << "mounting the small file system for the work directory needs root";
        fs::create_directory(path("NEWS"));
        const std::string command = "mount -t tmpfs -o size=64k tmpfs '" + path("NEWS").string() + "'";
        if (std::system(command.c_str()) != 0) GTEST_SKIP() << "cannot mount a tmpfs: " << command;
        mounted_ = true;
    }

    void TearDown() override {
        if (mounted_) std::system(("umount '" + path("NEWS").string() + "'").c_str());
        SiftweedFilterNeverLose::TearDown();
    }

    // Takes every free byte of the work directory's file system.
    void fill(const std::string& relative) const {
        const int fd = ::open(path(relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const std::string chunk(4096, 'f');
        while (::write(fd, chunk.data(), chunk.size()) > 0) {
        }
        ::close(fd);
    }

    bool mounted_ = false;
};

TEST_F(SiftweedFilterDiskFull, WorkFileCannotBeWritten) {
    // More than half of the file system: it cannot be held twice.
    const std::string big = repeat_lines("a line of a message that stays ", 1, 1000) + ".\r\n";
    ASSERT_GT(big.size(), 32u * 1024);
    prepare(big);
    fill("NEWS/FILLER");

    const RunResult result = run_lw({"DIR[C:\\NEWS]"});

    expect_abandoned(result, big, 61, {"BIG.DLU", "FILLER"});
}

}  // namespace
}  // namespace e2e
