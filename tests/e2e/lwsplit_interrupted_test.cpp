// lwsplit stopped part-way: by SIGKILL at a system call of its part
// writing (strace injects it), or by a signal that breaks the run off. The
// parts reach the disk in batches, but whatever the moment, every part
// file that shows under its name holds its complete message, and a run
// broken off by a signal leaves every part it had closed in place.
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

// More parts than one batch holds, each of a few lines.
constexpr int part_count = 2500;

std::string message(int n) {
    return crlf({"From: poster" + std::to_string(n) + "@example.com", "Subject: part " + std::to_string(n),
                 "", "text of message " + std::to_string(n), "."});
}

std::string part_name(int n) {
    std::string digits = std::to_string(n);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    return "MSGS." + digits;
}

struct Stop {
    std::string name;
    std::string call;  // the system call that gets the signal
    int when;          // at its n-th call
    int signal;
};

void PrintTo(const Stop& s, std::ostream* os) { *os << s.name; }

class InterruptedSplit : public TempDrive, public ::testing::WithParamInterface<Stop> {
protected:
    void SetUp() override {
        TempDrive::SetUp();
        std::string all;
        for (int n = 1; n <= part_count; ++n) all += message(n);
        write("MSGS.TXT", all);
    }

    RunResult traced(const Stop& stop) const {
        const std::string inject = "inject=" + stop.call + ":signal=" + std::to_string(stop.signal) +
                                   ":when=" + std::to_string(stop.when);
        RunOptions options;
        options.env = {{"ASAN_OPTIONS", "detect_leaks=0"}};
        return run("/usr/bin/strace",
                   {"-o", "/dev/null", "-e", "trace=" + stop.call, "-e", inject, LWSPLIT_BIN, "msgs.txt"}, options);
    }

    // Every part that shows is complete; the numbers shown, in order.
    std::vector<int> complete_parts_shown() const {
        std::vector<int> shown;
        for (const std::string& name : names()) {
            if (name == "MSGS.TXT" || name[0] == '.') continue;
            const int n = std::atoi(name.c_str() + 5);
            EXPECT_EQ(name, part_name(n));
            EXPECT_EQ(read(name), message(n)) << name << " is not its complete message";
            shown.push_back(n);
        }
        std::sort(shown.begin(), shown.end());
        return shown;
    }
};

TEST_P(InterruptedSplit, EveryPartShownIsComplete) {
    if (!have_strace()) GTEST_SKIP() << "strace is not installed; skipped";
    const Stop& stop = GetParam();
    const RunResult r = traced(stop);
    EXPECT_NE(r.status, 0) << "the run was not stopped";
    const std::vector<int> shown = complete_parts_shown();
    if (stop.signal != SIGKILL) {
        // Broken off: every part before the one being written is in place.
        ASSERT_FALSE(shown.empty());
        for (int n = 1; n <= shown.back(); ++n) EXPECT_TRUE(exists(part_name(n))) << part_name(n) << " is missing";
        EXPECT_GE(shown.back(), stop.when - 2) << "closed parts were dropped";
    }
    // A second run finishes the work.
    const RunResult again = lwsplit({"msgs.txt"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(static_cast<int>(complete_parts_shown().size()), part_count);
}

// The part files are written one call each (write), renamed in batches
// (rename) after one flush of the file system (syncfs).
INSTANTIATE_TEST_SUITE_P(Lwsplit, InterruptedSplit, ::testing::Values(
    Stop{"KilledAtFirstFlush", "syncfs", 1, SIGKILL},
    Stop{"KilledAtSecondFlush", "syncfs", 2, SIGKILL},
    Stop{"KilledAtFirstRename", "rename", 1, SIGKILL},
    Stop{"KilledWithinABatchOfRenames", "rename", 700, SIGKILL},
    Stop{"KilledInTheSecondBatchOfRenames", "rename", 1500, SIGKILL},
    Stop{"KilledWhileWritingAPart", "write", 1700, SIGKILL},
    Stop{"TerminatedWhileWritingAPart", "write", 1700, SIGTERM},
    Stop{"InterruptedWhileWritingAPart", "write", 300, SIGINT},
    Stop{"HungUpWhileRenaming", "rename", 1200, SIGHUP}),
    [](const ::testing::TestParamInfo<Stop>& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
