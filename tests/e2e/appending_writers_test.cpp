// Messages appended to a group file while a run filters it, by writers
// that lock and by one that does not, on the drive of reliable_drive.h:
// every message arrives exactly once, and the group file is never left
// without one.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child.h"
#include "group_files.h"
#include "harness.h"
#include "reliable_drive.h"

namespace e2e {
namespace {

const std::string appended_message = crlf({"Appended after the start", "."});

// The program stopped by strace at its first call of `call` (its first
// fsync: while it puts the filtered text of a group file to disk).
class StoppedAtFirstCall {
public:
    // `env`: more of the environment than traced_env's.
    StoppedAtFirstCall(const fs::path& root, const fs::path& log, const std::string& call,
                       const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {})
        : log_(log.string()),
          child_({.binary = "/usr/bin/strace",
                  .args = with_trace(log_, call, args),
                  .drive = root, .cwd = root / "HOME", .screen_file = root / "screen",
                  .env = with(traced_env(root), env)}) {}

    // Waits until the program has stopped; false when it ended first.
    bool wait_for_stop() {
        return child_.wait_until([&] {
            std::ifstream in(log_);
            for (std::string line; std::getline(in, line);) {
                if (line.find("--- stopped by SIGSTOP ---") == std::string::npos) continue;
                stopped_ = static_cast<pid_t>(std::stol(line));
                return true;
            }
            return false;
        });
    }
    void resume() const { ::kill(stopped_, SIGCONT); }
    Ended wait() { return child_.wait(); }

private:
    static std::map<std::string, std::string> with(std::map<std::string, std::string> env,
                                                   const std::map<std::string, std::string>& more) {
        for (const auto& [name, value] : more) env[name] = value;
        return env;
    }
    static std::vector<std::string> with_trace(const std::string& log, const std::string& call,
                                               const std::vector<std::string>& args) {
        std::vector<std::string> all = {"-f", "-o", log, "-e", "trace=" + call, "-e",
                                        "inject=" + call + ":signal=SIGSTOP:when=1", SIFTWEED_BIN};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
    std::string log_;
    Child child_;
    pid_t stopped_ = 0;
};

// A writer that locks, while the group file is being replaced: it finds the
// file locked, waits, and its message lands in the replaced file.
TEST_F(ReliableDrive, AWriterThatLocksWaitsForTheReplacement) {
    if (!have_strace()) GTEST_SKIP() << "strace is not installed; skipped";
    write("HOME/siftweed.grp", crlf({"small.dlu"}));
    write("NEWS/small.dlu", small_group.before);
    StoppedAtFirstCall run(root_, path("strace.log"), "fsync", {"-LW", "-HIST", "DIR[\\NEWS]"});
    ASSERT_TRUE(run.wait_for_stop());

    const std::string name = path("NEWS/small.dlu").string();
    int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the group file is not locked while it is filtered";
    run.resume();
    // As a careful writer does: lock, then make sure the name still leads
    // to the file that is locked.
    for (;;) {
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && ::stat(name.c_str(), &named) == 0 && held.st_ino == named.st_ino) break;
        ::close(fd);
        fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    }
    EXPECT_EQ(::write(fd, appended_message.data(), appended_message.size()),
              static_cast<ssize_t>(appended_message.size()));
    ::close(fd);
    const Ended ended = run.wait();

    EXPECT_EQ(ended.status, 0);
    EXPECT_TRUE(read("NEWS/small.dlu") == small_group.after + appended_message) << "the appended message is lost";
    expect_nothing_outside_changed_and_nothing_left();
}

// Writers that lock, appending one message after another for the whole run,
// each checking after its lock that the name still leads to the file it
// opened: every message arrives exactly once.
TEST_F(ReliableDrive, WritersThatLockLoseNothingThroughoutARun) {
    const GroupText text = message_group(40000, 10, 60, 7);
    write("HOME/siftweed.grp", crlf({"big.dlu"}));
    write("NEWS/big.dlu", text.before);
    std::atomic<bool> done{false};
    constexpr int most = 2000;
    std::atomic<int> written{0};
    std::thread writer([&] {
        const std::string name = path("NEWS/big.dlu").string();
        while (!done && written < most) {
            const int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            if (fd < 0) continue;
            struct stat held {}, named {};
            if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &held) == 0 && ::stat(name.c_str(), &named) == 0 &&
                held.st_ino == named.st_ino) {
                const std::string message = crlf({"Appended " + std::to_string(written), "."});
                if (::write(fd, message.data(), message.size()) == static_cast<ssize_t>(message.size())) ++written;
            }
            ::close(fd);
            // A pause between deliveries, as a mail delivery makes: the lock
            // is free most of the time, so that the run's wait for it never
            // depends on how the machine shares its processors out.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    // The writer is under way before the run starts, however busy the machine.
    while (written == 0) std::this_thread::yield();
    const RunResult r = run_siftweed({"-LW", "-HIST", "DIR[\\NEWS]"});
    done = true;
    writer.join();

    EXPECT_EQ(r.status, 0);
    ASSERT_GT(written, 0);
    std::vector<int> arrived(static_cast<std::size_t>(written.load()), 0);
    std::istringstream after(read("NEWS/big.dlu"));
    for (std::string line; std::getline(after, line);) {
        if (line.rfind("Appended ", 0) != 0) continue;
        const int k = std::stoi(line.substr(9));
        if (k >= 0 && k < written) ++arrived[static_cast<std::size_t>(k)];
    }
    for (int k = 0; k < written; ++k) ASSERT_EQ(arrived[static_cast<std::size_t>(k)], 1) << "message " << k;
    expect_nothing_outside_changed_and_nothing_left();
}

// Whether a run read the host's table of locks, with a writer holding the
// group file open for writing throughout (`held_by_writer`) or none.
class LockTableLook : public ReliableDrive, public ::testing::WithParamInterface<bool> {
protected:
    bool run_reads_lock_table() {
        const std::string log = path("strace.log").string();
        RunOptions options;
        options.cwd = "HOME";
        options.env = traced_env(root_);
        const RunResult r = run("/usr/bin/strace", {"-f", "-o", log, "-e", "trace=open,openat", SIFTWEED_BIN, "-LW",
                                                    "-HIST", "DIR[\\NEWS]"},
                                options);
        EXPECT_EQ(r.status, 0) << r.screen;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            if (line.find("\"/proc/locks\"") != std::string::npos) return true;
        return false;
    }
};

// The table is read only when someone holds the group file open for
// writing, as a writer waiting for its lock does; the group is filtered
// either way, a small one deleted, and nothing is lost.
TEST_P(LockTableLook, IsReadOnlyWhenAWriterHoldsTheFile) {
    if (!have_strace()) GTEST_SKIP() << "strace is not installed; skipped";
    const bool held_by_writer = GetParam();
    write("HOME/siftweed.grp", crlf({"big.dlu", "tiny.dlu"}));
    write("NEWS/big.dlu", small_group.before);
    write("NEWS/tiny.dlu", crlf({"tiny"}));
    const std::string name = path("NEWS/big.dlu").string();
    const int fd = held_by_writer ? ::open(name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC) : -1;
    const bool read_table = run_reads_lock_table();
    if (fd >= 0) ::close(fd);

    EXPECT_EQ(read_table, held_by_writer);
    EXPECT_TRUE(read("NEWS/big.dlu") == small_group.after);
    EXPECT_FALSE(fs::exists(path("NEWS/tiny.dlu")));
    expect_nothing_outside_changed_and_nothing_left();
}

INSTANTIATE_TEST_SUITE_P(Neighbours, LockTableLook, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "writer_holds_file" : "no_writer"; });

}  // namespace

Ended ReliableDrive::append_while_stopped_at(const std::string& call, const std::string& group,
                                             const std::map<std::string, std::string>& env) const {
    StoppedAtFirstCall run(root_, path("strace.log"), call, {"-LW", "-HIST", "DIR[\\NEWS]"}, env);
    EXPECT_TRUE(run.wait_for_stop());
    append_to(path(group), appended_message);
    run.resume();
    return run.wait();
}

namespace {

// A writer that does not lock appends while the filtered text is being put
// to disk (the program is stopped there, at its first flush: no store is
// kept, whose flushes would come first): the group file is left as it is,
// appended message included, and 75 is shown.
TEST_F(ReliableDrive, AnAppendThatDoesNotLockLeavesTheGroupFileAsItIs) {
    if (!have_strace()) GTEST_SKIP() << "strace is not installed; skipped";
    write("HOME/siftweed.grp", crlf({"small.dlu"}));
    write("NEWS/small.dlu", small_group.before);
    const Ended ended = append_while_stopped_at("fsync", "NEWS/small.dlu", {{"SIFTWEED_KEEP_DAYS", "off"}});

    EXPECT_EQ(ended.status, 2);
    EXPECT_TRUE(read("NEWS/small.dlu") == small_group.before + appended_message) << "the group file changed";
    EXPECT_EQ(dump_rows(ended.screen).at(21).substr(0, 4), " 75 ") << ended.screen;
    expect_nothing_outside_changed_and_nothing_left();
}

// An empty group file that receives a message while its work file is being
// removed (the program is stopped at that unlink) is no longer empty and is
// not deleted.
TEST_F(ReliableDrive, AnEmptyGroupFileThatReceivesMailMeanwhileIsKept) {
    if (!have_strace()) GTEST_SKIP() << "strace is not installed; skipped";
    write("HOME/siftweed.grp", crlf({"zero.dlu"}));
    write("NEWS/zero.dlu", "");
    const Ended ended = append_while_stopped_at("unlink", "NEWS/zero.dlu");

    EXPECT_EQ(ended.status, 0);
    EXPECT_TRUE(read("NEWS/zero.dlu") == appended_message) << "the message that arrived is lost";
    expect_nothing_outside_changed_and_nothing_left();
}

}  // namespace
}  // namespace e2e
