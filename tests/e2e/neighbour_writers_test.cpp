// Other programs at the group files while a run filters them: a mail
// delivery that appends (with the file's lock or without), an editor that
// writes in place. Whatever they wrote is in the group file after the run,
// never undone and never lost.
//
// The drive: HOME with the group list and the kill list, NEWS with the
// group files; the state in .state. A run is stopped by strace at a chosen
// system call while the neighbour acts.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "child.h"
#include "group_files.h"
#include "harness.h"

namespace e2e {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Whether some process waits for a lock on the file (/proc/locks).
bool waits_for_a_lock(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return false;
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    std::ifstream table("/proc/locks");
    for (std::string line; std::getline(table, line);)
        if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) return true;
    return false;
}

// Lets a stopped run go on when a test ends early, so that no traced run
// is left waiting for ever.
struct ResumeOnExit {
    pid_t stopped;
    ~ResumeOnExit() {
        if (stopped != 0) ::kill(stopped, SIGCONT);
    }
};

class Neighbours : public TempDrive {
protected:
    void SetUp() override {
        TempDrive::SetUp();
        for (const char* dir : {"HOME", "NEWS"}) fs::create_directories(path(dir));
        write("HOME/siftweed.dat", crlf({std::string(kill_text)}));
        write("HOME/siftweed.grp", crlf({"small.dlu"}));
    }

    std::map<std::string, std::string> env() const {
        return {{"SIFTWEED_STATE_DIR", path(".state").string()}, {"ASAN_OPTIONS", "detect_leaks=0"}};
    }

    // siftweed -LW on NEWS under strace, stopped at the `when`-th call of
    // `call`; `inject` more faults for strace to inject (may be empty).
    std::unique_ptr<Child> start_stopped_at(const std::string& call, int when,
                                            const std::vector<std::string>& more = {}) const {
        std::vector<std::string> args = {"-f", "-o", path("strace.log").string(), "-e", "trace=" + call, "-e",
                                         "inject=" + call + ":signal=SIGSTOP:when=" + std::to_string(when)};
        args.insert(args.end(), more.begin(), more.end());
        args.insert(args.end(), {SIFTWEED_BIN, "-LW", "-HIST", "DIR[\\NEWS]"});
        return std::make_unique<Child>(Launch{.binary = "/usr/bin/strace",
                                              .args = args,
                                              .drive = root_,
                                              .cwd = path("HOME"),
                                              .screen_file = path("screen"),
                                              .env = env()});
    }

    void expect_late_writer_loses_nothing(bool posix_lock) const;
    void expect_writer_waiting_for_a_deletion_loses_nothing() const;

    // The process strace stopped, once it has; 0 when the run ended first.
    pid_t wait_for_stop(const Child& run) const {
        pid_t stopped = 0;
        run.wait_until([&] {
            std::ifstream in(path("strace.log"));
            for (std::string line; std::getline(in, line);) {
                if (line.find("--- stopped by SIGSTOP ---") == std::string::npos) continue;
                stopped = static_cast<pid_t>(std::stol(line));
                return true;
            }
            return false;
        });
        return stopped;
    }
};

// An editor's change that keeps the size ("Status: U" made "Status: R" in
// place), once the group file has been read (the run stopped where its
// flushed work file takes its name): the group file keeps the change, and
// the group is left (75), never replaced by a text from before the change.
TEST_F(Neighbours, AnEditInPlaceOfTheSameSizeIsNeverUndone) {
    if (!have_strace()) GTEST_SKIP() << "strace is not installed; skipped";
    const GroupText text = message_group(6, 3, 20, 2);
    const std::string before = crlf({"Status: U"}) + text.before;
    write("NEWS/small.dlu", before);
    const std::unique_ptr<Child> run = start_stopped_at("rename", 1);
    const pid_t stopped = wait_for_stop(*run);
    ASSERT_NE(stopped, 0) << "the run ended before its first rename";
    const ResumeOnExit resume{stopped};

    const int fd = ::open(path("NEWS/small.dlu").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "R", 1, 8), 1);
    ::close(fd);
    ::kill(stopped, SIGCONT);
    const Ended ended = run->wait();

    std::string edited = before;
    edited[8] = 'R';
    EXPECT_EQ(ended.status, 2);
    EXPECT_TRUE(read("NEWS/small.dlu") == edited) << "the edit in place was undone";
    EXPECT_EQ(dump_rows(ended.screen).at(21).substr(0, 4), " 75 ") << ended.screen;
}

// The store is written ahead: a run killed at the rename that puts the
// filtered text in place (its second rename, after the work file's own)
// leaves the group file as it was, and what it killed already stands in
// the store where swundo shows it.
TEST_F(Neighbours, WhatARunKillsIsInTheStoreBeforeTheGroupFileIsReplaced) {
    if (!have_strace()) GTEST_SKIP() << "strace is not installed; skipped";
    const GroupText text = message_group(6, 3, 20, 2);
    write("NEWS/small.dlu", text.before);
    Child run(Launch{.binary = "/usr/bin/strace",
                     .args = {"-f", "-qq", "-o", "/dev/null", "-e", "inject=rename:signal=KILL:when=2", SIFTWEED_BIN,
                              "-LW", "-HIST", "DIR[\\NEWS]"},
                     .drive = root_,
                     .cwd = path("HOME"),
                     .screen_file = path("screen"),
                     .env = env()});
    EXPECT_EQ(run.wait().status, 128 + SIGKILL);
    ASSERT_TRUE(read("NEWS/small.dlu") == text.before) << "the group file changed";

    RunOptions options;
    options.env = env();
    const RunResult shown = swundo({"show", "last"}, options);
    EXPECT_EQ(shown.status, 0) << shown.errors;
    int killed = 0;
    for (const std::string& line : lines_of(shown.screen)) killed += line.find(" killed by ") != std::string::npos;
    EXPECT_EQ(killed, 3) << shown.screen;
}

// Other users never see a private group's text while it is filtered: the
// work file of a group of mode 0600 is 0600 too while it is written and
// when it takes its own name (the run stopped there, under umask 000),
// and the replaced group file is 0600 again.
TEST_F(Neighbours, AWorkFileIsPrivateUntilItReplacesTheGroupFile) {
    if (!have_strace()) GTEST_SKIP() << "strace is not installed; skipped";
    const GroupText text = message_group(6, 3, 20, 2);
    write("NEWS/small.dlu", text.before);
    ASSERT_EQ(::chmod(path("NEWS/small.dlu").c_str(), 0600), 0);
    const mode_t mask = ::umask(0);
    const std::unique_ptr<Child> run = start_stopped_at("rename", 1);
    ::umask(mask);
    const pid_t stopped = wait_for_stop(*run);
    ASSERT_NE(stopped, 0) << "the run ended before its first rename";
    const ResumeOnExit resume{stopped};

    std::vector<std::string> work_files;
    for (const auto& entry : fs::directory_iterator(path("NEWS"))) {
        const std::string name = entry.path().filename().string();
        if (name == "small.dlu") continue;
        work_files.push_back(name);
        struct stat st {};
        ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
    ::kill(stopped, SIGCONT);
    const Ended ended = run->wait();

    EXPECT_EQ(ended.status, 0);
    EXPECT_FALSE(work_files.empty()) << "no work file was seen";
    EXPECT_TRUE(read("NEWS/small.dlu") == text.after);
    struct stat st {};
    ASSERT_EQ(::stat(path("NEWS/small.dlu").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A writer that locks but does not look again at the name: it opened the
// group file before the replacement and waits for the lock while the run
// holds it (the run stopped where its work file takes its own name). Its
// message, written to the old file once the lock is free, is carried to
// the new group file and filtered with it: there exactly once, and the
// kill text in it killed too. The same for a writer that takes a flock
// and for one that takes a POSIX lock (fcntl).
void Neighbours::expect_late_writer_loses_nothing(bool posix_lock) const {
    const GroupText text = message_group(6, 3, 20, 2);
    write("NEWS/small.dlu", text.before);
    const std::unique_ptr<Child> run = start_stopped_at("rename", 1);
    const pid_t stopped = wait_for_stop(*run);
    ASSERT_NE(stopped, 0) << "the run ended before its first rename";
    const ResumeOnExit resume{stopped};

    const std::string late = crlf({"From: late", "", "a late message", "."});
    const std::string killed_late = crlf({"From: late", "", "a late KILLME", "."});
    const int fd = ::open(path("NEWS/small.dlu").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct flock record {};
    record.l_type = F_WRLCK;
    record.l_whence = SEEK_SET;
    if (posix_lock)
        ASSERT_NE(::fcntl(fd, F_SETLK, &record), 0) << "the group file is not locked while it is filtered";
    else
        ASSERT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the group file is not locked while it is filtered";
    std::thread writer([&] {
        if (posix_lock ? ::fcntl(fd, F_SETLKW, &record) != 0 : ::flock(fd, LOCK_EX) != 0) return;
        const std::string both = late + killed_late;
        (void)!::write(fd, both.data(), both.size());
        ::close(fd);
    });
    // The writer waits for the lock before the run goes on.
    for (int i = 0; i < 200 && !waits_for_a_lock(path("NEWS/small.dlu")); ++i) ::usleep(10000);
    ::kill(stopped, SIGCONT);
    const Ended ended = run->wait();
    writer.join();

    EXPECT_EQ(ended.status, 0) << ended.screen;
    const std::string after = read("NEWS/small.dlu");
    // A second pass adds an empty line after each message it keeps.
    EXPECT_TRUE(without_empty_lines(after).starts_with(without_empty_lines(text.after))) << after;
    EXPECT_NE(after.find("a late message"), std::string::npos) << "the late message is lost: " << after;
    EXPECT_EQ(after.find("a late message"), after.rfind("a late message")) << after;
    EXPECT_EQ(after.find("a late KILLME"), std::string::npos) << "the late message was not filtered: " << after;
}

TEST_F(Neighbours, AWriterWaitingForTheFlockOfTheOldFileLosesNothing) {
    if (!have_strace()) GTEST_SKIP() << "strace is not installed; skipped";
    expect_late_writer_loses_nothing(false);
}

TEST_F(Neighbours, AWriterWaitingForThePosixLockOfTheOldFileLosesNothing) {
    if (!have_strace()) GTEST_SKIP() << "strace is not installed; skipped";
    expect_late_writer_loses_nothing(true);
}

// The state directory on a file system of its own, so that a deleted file
// is kept as a copy: a writer that does not lock appends while the copy is
// made (the run stopped at its first read of the file). The file is not
// deleted then, and what was appended stays in it.
class NeighboursOfACopy : public Neighbours {
protected:
    void SetUp() override {
        Neighbours::SetUp();
        if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system for the state needs root";
        fs::create_directories(path(".state"));
        const std::string command = "mount -t tmpfs -o size=8m,mode=0700 tmpfs '" + path(".state").string() + "'";
        if (std::system(command.c_str()) != 0) GTEST_SKIP() << "cannot mount a tmpfs: " << command;
        mounted_ = true;
    }
    void TearDown() override {
        if (mounted_) std::system(("umount '" + path(".state").string() + "'").c_str());
        Neighbours::TearDown();
    }
    bool mounted_ = false;
};

// A writer that waits for the lock of an empty group file while the run
// keeps it in the store before deleting it (the run stopped at the link
// that keeps it): its message, written once the lock is free, is in what
// the store keeps of the deleted file (a second name of it, or a copy to
// which the run adds it).
void Neighbours::expect_writer_waiting_for_a_deletion_loses_nothing() const {
    write("HOME/siftweed.grp", crlf({"zero.dlu"}));
    write("NEWS/zero.dlu", "");
    const std::unique_ptr<Child> run = start_stopped_at("linkat", 1);
    const pid_t stopped = wait_for_stop(*run);
    ASSERT_NE(stopped, 0) << "the run ended before it kept the empty file";
    const ResumeOnExit resume{stopped};

    const std::string late = crlf({"From: late", "", "a late message", "."});
    const int fd = ::open(path("NEWS/zero.dlu").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the file is not locked while it is kept";
    std::thread writer([&] {
        if (::flock(fd, LOCK_EX) == 0) (void)!::write(fd, late.data(), late.size());
        ::close(fd);
    });
    for (int i = 0; i < 200 && !waits_for_a_lock(path("NEWS/zero.dlu")); ++i) ::usleep(10000);
    ::kill(stopped, SIGCONT);
    const Ended ended = run->wait();
    writer.join();

    EXPECT_EQ(ended.status, 0) << ended.screen;
    EXPECT_FALSE(fs::exists(path("NEWS/zero.dlu")));
    std::vector<fs::path> kept;
    for (const auto& e : fs::recursive_directory_iterator(path(".state/killed")))
        if (e.path().filename() == "zero.dlu" && e.path().parent_path().filename() == "deleted") kept.push_back(e.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(read(fs::relative(kept[0], root_).string()), late) << "the late message is lost";
}

TEST_F(Neighbours, AWriterWaitingForAFileBeingDeletedLosesNothing) {
    if (!have_strace()) GTEST_SKIP() << "strace is not installed; skipped";
    expect_writer_waiting_for_a_deletion_loses_nothing();
}

TEST_F(NeighboursOfACopy, AWriterWaitingForAFileBeingDeletedLosesNothing) {
    if (!have_strace()) GTEST_SKIP() << "strace is not installed; skipped";
    expect_writer_waiting_for_a_deletion_loses_nothing();
}

TEST_F(NeighboursOfACopy, AFileThatChangesWhileItIsCopiedIsNotDeleted) {
    if (!have_strace()) GTEST_SKIP() << "strace is not installed; skipped";
    write("HOME/kill-.grp", crlf({"old.bak"}));
    write("NEWS/old.bak", "an old group\r\n");
    write("NEWS/small.dlu", message_group(2, 3, 20, 0).before);
    const std::string old = path("NEWS/old.bak").string();
    Child run(Launch{.binary = "/usr/bin/strace",
                     .args = {"-f", "-o", path("strace.log").string(), "-P", old, "-e", "trace=read", "-e",
                              "inject=read:signal=SIGSTOP:when=1", SIFTWEED_BIN, "-LW", "-HIST", "DIR[\\NEWS]"},
                     .drive = root_,
                     .cwd = path("HOME"),
                     .screen_file = path("screen"),
                     .env = env()});
    const pid_t stopped = wait_for_stop(run);
    ASSERT_NE(stopped, 0) << "the run ended before it read old.bak";
    const ResumeOnExit resume{stopped};
    std::ofstream(old, std::ios::binary | std::ios::app) << "appended meanwhile\r\n";
    ::kill(stopped, SIGCONT);
    run.wait();

    ASSERT_TRUE(exists("NEWS/old.bak")) << "a file that changed while it was copied was deleted";
    EXPECT_EQ(read("NEWS/old.bak"), "an old group\r\nappended meanwhile\r\n");
}

}  // namespace
}  // namespace e2e
