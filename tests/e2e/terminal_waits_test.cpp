// Key waits at a real terminal. A terminal window closed while a program
// waits for a key: the program runs as the command of a tmux window (as
// `xterm -e siftweed` would run it); the window is killed at the moment
// named, which hangs up the terminal. The process must be gone within a
// second and the work directory's lock free, so that the next run starts at
// once. And a key wait with standard output redirected: its prompt is on
// the terminal.
//
// Waiting is always for a condition (bounded), never for a time.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "tmux_drive.h"

namespace e2e {
namespace {

// Whether `cwd` lies in `dir`.
bool lies_in(const fs::path& cwd, const fs::path& dir) {
    const std::string c = cwd.string(), d = dir.string();
    return c.compare(0, d.size(), d) == 0 && (c.size() == d.size() || c[d.size()] == '/');
}

// Whether a process (not a zombie) runs with its working directory in `dir`:
// only the program under test (and a wrapper in front of it) works there.
bool process_runs_in(const fs::path& dir) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const fs::path cwd = fs::read_symlink(entry.path() / "cwd", ec);
        if (ec || !lies_in(cwd, dir)) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const auto close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z') return true;
    }
    return false;
}

void kill_processes_in(const fs::path& dir) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const fs::path cwd = fs::read_symlink(entry.path() / "cwd", ec);
        if (!ec && lies_in(cwd, dir)) ::kill(static_cast<pid_t>(std::stol(pid)), SIGKILL);
    }
}

// Polls `done` every 10 ms for at most `bound`.
bool becomes(const std::function<bool()>& done, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

struct ClosedCase {
    std::string name;
    std::string command;  // run in C:\NEWS
    bool remove_reader;   // no READER.EXE: the fatal report follows the banner's key
    std::string key;      // pressed once the banner shows ("" for none)
    std::string wait_text;  // the window is closed once the pane shows this
    // Run in a session of its own (setsid): the terminal is then not the
    // program's controlling terminal and no SIGHUP comes when it goes.
    bool own_session = false;
};

void PrintTo(const ClosedCase& c, std::ostream* os) { *os << c.name; }

class TerminalWaits : public TmuxDrive {
protected:
    TerminalWaits() : TmuxDrive("swc-") {}

    std::string pane_text(const std::string& target) const {
        return tmux({"capture-pane", "-t", target, "-p"}).text;
    }

    // A news directory C:\NEWS with one group file, the reader's
    // directory C:\LW named by "siftweed.rbo", with a READER.EXE or without.
    void make_news_drive(bool with_reader) const {
        write("NEWS/comp.dlu", crlf({"From: ann", "Subject: hello", "", "Hi all.", "."}));
        write("NEWS/siftweed.grp", crlf({"comp.dlu"}));
        write("NEWS/siftweed.dat", crlf({"BUY NOW"}));
        write("NEWS/siftweed.rbo", crlf({"C:\\LW"}));
        write("NEWS/kill.chn", crlf({"NEWS", "GROUPS"}));
        if (with_reader) {
            write("LW/READER.EXE", "#!/bin/sh\nexit 0\n");
            fs::permissions(path("LW/READER.EXE"), fs::perms::owner_all);
        } else {
            fs::create_directories(path("LW"));
        }
    }

};

class ClosedTerminal : public TerminalWaits, public ::testing::WithParamInterface<ClosedCase> {};

TEST_P(ClosedTerminal, EndsTheProgramAtOnceAndFreesTheLock) {
    const ClosedCase& tc = GetParam();
    make_news_drive(!tc.remove_reader);
    // Window 0 keeps the server alive once the program's window is closed.
    ASSERT_EQ(tmux({"new-session", "-d", "-s", "sw", "-x", "80", "-y", "25", "sleep 600"}).status, 0);
    started_ = true;
    const std::string program = "exec env -u NO_COLOR PATH='" + path(".bin").string() + ":/usr/bin:/bin' DOS_DRIVE_C='" +
                                root_.string() + "' SIFTWEED_STATE_DIR='" + state_dir().string() + "' " +
                                (tc.own_session ? "setsid -w " : "") + tc.command;
    const CommandOutput window = tmux({"new-window", "-d", "-t", "sw:1", "-c", path("NEWS").string(), program});
    ASSERT_EQ(window.status, 0) << window.text;
    const fs::path drive = fs::canonical(root_);

    if (!tc.key.empty()) {
        ASSERT_TRUE(becomes([&] { return pane_text("sw:1").find("SiftWeed has finished processing.") != std::string::npos; },
                            std::chrono::seconds(20)))
            << pane_text("sw:1");
        tmux({"send-keys", "-t", "sw:1", tc.key});
    }
    ASSERT_TRUE(becomes([&] { return pane_text("sw:1").find(tc.wait_text) != std::string::npos; },
                        std::chrono::seconds(20)))
        << pane_text("sw:1");
    ASSERT_TRUE(process_runs_in(drive));

    ASSERT_EQ(tmux({"kill-window", "-t", "sw:1"}).status, 0);
    const bool gone = becomes([&] { return !process_runs_in(drive); }, std::chrono::seconds(1));
    EXPECT_TRUE(gone) << "the program still runs a second after its window was closed";
    if (!gone) kill_processes_in(drive);

    const int dir = ::open(path("NEWS").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    EXPECT_EQ(::flock(dir, LOCK_EX | LOCK_NB), 0) << "the work directory is still locked";
    ::close(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, ClosedTerminal,
    ::testing::Values(ClosedCase{"AtTheFinishBanner", "siftweed", false, "", "Press any key to enter Loftwing."},
                      ClosedCase{"AtHitAnyKeyOfTheFatalReport", "siftweed", true, "x", "Hit any key to return to system"},
                      ClosedCase{"AtHitAnyKeyAfterABreak", "siftweed", false, "C-c", "Hit any key to return to system"},
                      ClosedCase{"AtHitAnyKeyOfLwsplitHelp", "lwsplit --help", false, "", "Hit any key to return to system"},
                      ClosedCase{"AtTheFinishBannerOfAnotherSession", "siftweed", false, "", "Press any key to enter Loftwing.", true},
                      ClosedCase{"AtHitAnyKeyOfAnotherSession", "siftweed", true, "x", "Hit any key to return to system", true},
                      ClosedCase{"AtHitAnyKeyOfLwsplitInAnotherSession", "lwsplit --help", false, "", "Hit any key to return to system", true}),
    [](const auto& info) { return info.param.name; });

// siftweed > file at a terminal: the screen goes to the file, and the
// finish banner's prompt is shown on the terminal (standard error); a key
// then goes on to the reader.
TEST_F(TerminalWaits, RedirectedOutputShowsThePromptOnTheTerminal) {
    make_news_drive(true);
    ASSERT_EQ(tmux({"new-session", "-d", "-s", "sw", "-x", "80", "-y", "25", "sleep 600"}).status, 0);
    started_ = true;
    const std::string program = "exec env PATH='" + path(".bin").string() + ":/usr/bin:/bin' DOS_DRIVE_C='" +
                                root_.string() + "' SIFTWEED_STATE_DIR='" + state_dir().string() +
                                "' sh -c 'siftweed >screen.txt; echo status $?; sleep 600'";
    ASSERT_EQ(tmux({"new-window", "-d", "-t", "sw:1", "-c", path("NEWS").string(), program}).status, 0);
    const std::string prompt = "SiftWeed has finished processing. Press any key to enter Loftwing.";
    ASSERT_TRUE(becomes([&] { return pane_text("sw:1").find(prompt) != std::string::npos; }, std::chrono::seconds(20)))
        << pane_text("sw:1");
    tmux({"send-keys", "-t", "sw:1", "x"});
    EXPECT_TRUE(becomes([&] { return pane_text("sw:1").find("status 0") != std::string::npos; }, std::chrono::seconds(20)))
        << pane_text("sw:1");
    EXPECT_EQ(read("NEWS/screen.txt").find(prompt), std::string::npos) << "the prompt is no part of the screen";
    EXPECT_NE(read("NEWS/screen.txt").find("Returning to Loftwing..."), std::string::npos) << read("NEWS/screen.txt");
}

}  // namespace
}  // namespace e2e
