// The state directory as another user, a link or a neighbour would leave it:
// it is used only when it is the running user's own, nothing under it is
// reached through a link, a prune never touches a run still going, and
// runs at the same time never lose each other's lines of the log.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <set>
#include <sstream>

#include "group_files.h"
#include "harness.h"

namespace e2e {
namespace {

class StateTrust : public TempDrive {
protected:
    void SetUp() override {
        TempDrive::SetUp();
        write("HOME/siftweed.grp", crlf({"small.dlu"}));
        write("HOME/siftweed.dat", crlf({std::string(kill_text)}));
        write("NEWS/small.dlu", group_.before);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(elsewhere(), ec);
        TempDrive::TearDown();
    }
    RunResult filter(const std::map<std::string, std::string>& env = {}) const {
        RunOptions options;
        options.cwd = "HOME";
        options.env = env;
        return siftweed({"-LW", "-HIST", "DIR[\\NEWS]"}, options);
    }
    // A directory beside the drive that is no part of the state.
    fs::path elsewhere() const { return root_.string() + ".elsewhere"; }
    static mode_t mode_of(const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
        return st.st_mode & 07777;
    }
    static std::set<std::string> names_in(const fs::path& dir) {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename());
        return names;
    }
    // Gives a directory and what it holds a time long past.
    static void make_old(const fs::path& p) {
        const timespec times[2] = {{946684800, 0}, {946684800, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
    }
    GroupText group_ = message_group(6, 3, 30, 2);
};

// A state directory that is not the user's own is refused, said so on
// standard error, and nothing is written into it or through it.
struct RefusedCase {
    const char* name;
    void (*lay_out)(const fs::path& state, const fs::path& elsewhere);
    const char* words;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedStateDirectory : public StateTrust, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedStateDirectory, IsNeitherReadNorWritten) {
    const RefusedCase& c = GetParam();
    if (::geteuid() != 0 && std::string(c.name) == "AnotherUsers") GTEST_SKIP() << "giving a directory away needs root";
    fs::create_directories(elsewhere());
    c.lay_out(state_dir(), elsewhere());
    const std::set<std::string> before = names_in(elsewhere());

    const RunResult r = filter();

    EXPECT_NE(r.errors.find(c.words), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("nothing of this run is logged or kept"), std::string::npos) << r.errors;
    EXPECT_EQ(names_in(elsewhere()), before) << "something was written through the state directory";
    if (fs::is_directory(fs::symlink_status(state_dir()))) {
        EXPECT_EQ(names_in(state_dir()), std::set<std::string>{}) << "something was written into it";
    }
}

INSTANTIATE_TEST_SUITE_P(
    State, RefusedStateDirectory,
    ::testing::Values(RefusedCase{"AnotherUsers",
                                  [](const fs::path& state, const fs::path&) {
                                      fs::create_directories(state);
                                      ASSERT_EQ(::chown(state.c_str(), 65534, 65534), 0);
                                      ASSERT_EQ(::chmod(state.c_str(), 0755), 0);
                                  },
                                  "belongs to another user"},
                      RefusedCase{"ALink",
                                  [](const fs::path& state, const fs::path& elsewhere) {
                                      fs::create_directory_symlink(elsewhere, state);
                                  },
                                  "is a symbolic link"},
                      RefusedCase{"AFile",
                                  [](const fs::path& state, const fs::path&) { std::ofstream(state) << "x"; },
                                  "cannot be opened as a directory"}),
    [](const auto& info) { return std::string(info.param.name); });

// The user's own state directory that others may write is made private,
// and the run says so.
TEST_F(StateTrust, AnOpenStateDirectoryIsMadePrivate) {
    fs::create_directories(state_dir());
    ASSERT_EQ(::chmod(state_dir().c_str(), 0777), 0);

    const RunResult r = filter();

    EXPECT_EQ(mode_of(state_dir()), 0700u);
    EXPECT_NE(r.errors.find("could be written by others; it was made private (mode 0700)"), std::string::npos)
        << r.errors;
    EXPECT_TRUE(fs::exists(state_dir() / "siftweed.log"));
}

// A link named killed/ is never followed: the prune leaves what it leads to
// alone, however old, also when nothing of earlier runs is to be kept.
TEST_F(StateTrust, ThePruneNeverFollowsALinkNamedKilled) {
    fs::create_directories(elsewhere() / "20000101-000000-1/sub");
    std::ofstream(elsewhere() / "20000101-000000-1/sub/precious") << "precious";
    std::ofstream(elsewhere() / "old-file") << "old";
    for (const char* p : {"20000101-000000-1/sub/precious", "20000101-000000-1/sub", "20000101-000000-1", "old-file"})
        make_old(elsewhere() / p);
    fs::create_directories(state_dir());
    ASSERT_EQ(::chmod(state_dir().c_str(), 0700), 0);
    fs::create_directory_symlink(elsewhere(), state_dir() / "killed");

    filter({{"SIFTWEED_KEEP_DAYS", "0"}});

    EXPECT_TRUE(fs::exists(elsewhere() / "20000101-000000-1/sub/precious"));
    EXPECT_TRUE(fs::exists(elsewhere() / "old-file"));
    EXPECT_TRUE(fs::is_symlink(state_dir() / "killed"));
}

// A run that still goes holds its store directory locked; no prune removes
// it, also with SIFTWEED_KEEP_DAYS=0. One that is not held goes.
TEST_F(StateTrust, NoPruneRemovesTheStoreOfALiveRun) {
    const fs::path live = state_dir() / "killed/20000101-000000-2";
    const fs::path ended = state_dir() / "killed/20000101-000000-3";
    for (const fs::path& run : {live, ended}) {
        fs::create_directories(run);
        std::ofstream(run / "comp.dlu") << "killed bytes";
        make_old(run);
    }
    ASSERT_EQ(::chmod(state_dir().c_str(), 0700), 0);
    const int held = ::open(live.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    const RunResult r = filter({{"SIFTWEED_KEEP_DAYS", "0"}});
    ::close(held);

    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(fs::exists(live / "comp.dlu")) << "the store of a run still going was pruned";
    EXPECT_FALSE(fs::exists(ended));
}

// While runs prune and append to the log, a neighbour that appends under
// the log's lock (a lock on the state directory) loses no line.
TEST_F(StateTrust, RunsAndNeighboursLoseNoLineOfTheLog) {
    fs::create_directories(state_dir());
    ASSERT_EQ(::chmod(state_dir().c_str(), 0700), 0);
    const std::string log = (state_dir() / "siftweed.log").string();
    const std::string now = [] {
        char text[32];
        const std::time_t t = std::time(nullptr);
        std::tm local{};
        ::localtime_r(&t, &local);
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
        std::string s = text;
        return s.insert(s.size() - 2, ":");
    }();
    constexpr int lines = 400;
    const pid_t neighbour = ::fork();
    if (neighbour == 0) {
        const int dir = ::open(state_dir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int i = 0; i < lines; ++i) {
            // A line long past, which every prune drops, and one of now.
            const std::string text = "2000-01-01T00:00:00+00:00 old line\n" + now + " neighbour line " +
                                     std::to_string(i) + "\n";
            ::flock(dir, LOCK_EX);
            const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
            if (fd >= 0 && ::write(fd, text.data(), text.size()) < 0) ::_exit(2);
            ::close(fd);
            ::flock(dir, LOCK_UN);
            ::usleep(1000);
        }
        ::_exit(0);
    }
    int runs = 0;
    for (int wstatus = 0; ::waitpid(neighbour, &wstatus, WNOHANG) == 0; ++runs) {
        write("NEWS/small.dlu", group_.before);
        filter();
    }

    std::ifstream in(log);
    std::set<int> arrived;
    for (std::string line; std::getline(in, line);) {
        const std::size_t at = line.find(" neighbour line ");
        if (at != std::string::npos) arrived.insert(std::stoi(line.substr(at + 16)));
    }
    EXPECT_GT(runs, 1);
    EXPECT_EQ(arrived.size(), std::size_t(lines)) << "lines lost while " << runs << " runs pruned the log";
}

// A file that is deleted is in the store, and in its manifest, before it
// goes: a run killed at the very unlink leaves a record swundo shows.
TEST_F(StateTrust, ADeletedFileIsKeptAndRecordedBeforeItGoes) {
    if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed; skipped";
    write("HOME/kill-.grp", crlf({"old.bak"}));
    write("NEWS/old.bak", "an old file\r\n");
    RunOptions options;
    options.cwd = "HOME";

    const RunResult killed = run("/usr/bin/strace", {"-f", "-o", "/dev/null", "-P", path("NEWS/old.bak").string(), "-e",
                                                     "inject=unlink,unlinkat:signal=KILL:when=1", SIFTWEED_BIN, "-LW",
                                                     "-HIST", "DIR[\\NEWS]"},
                                 options);

    EXPECT_EQ(killed.status, 128 + SIGKILL);
    EXPECT_EQ(read("NEWS/old.bak"), "an old file\r\n");
    std::string id;
    for (const auto& e : fs::directory_iterator(state_dir() / "killed")) id = e.path().filename();
    const RunResult shown = swundo({"show", id}, options);
    EXPECT_NE(shown.screen.find("old.bak: deleted (unwanted), 13 bytes"), std::string::npos) << shown.screen;
}

}  // namespace
}  // namespace e2e
