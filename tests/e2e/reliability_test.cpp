// What no run may do to a user's files, from end to end: write through a
// link left under the name of an output, change a file's permissions or
// owner, replace a file the user may not write.
//
// The drive: the current directory HOME with the group list, kill list,
// histories, "siftweed.rbo" and "kill.chn"; the work directory NEWS with the
// group files; LW with the reader; and OUTSIDE with a file that no run has
// any business with. After every run each file holds its old or its complete
// new text, OUTSIDE is as it was, and nothing the program wrote is left
// behind (no work file, no spill file, no hidden new file).
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "child.h"
#include "group_files.h"
#include "harness.h"
#include "reliable_drive.h"

namespace e2e {
namespace {

// ---------------------------------------------------------------------------
// A link left under the name of an output: the output replaces the link, the
// file the link leads to keeps its text, and the output is an ordinary file
// of its own.

enum class LinkKind { symbolic, hard };

struct LeftoverLink {
    std::string name;
    std::string link;  // relative to the root
    LinkKind kind;
    std::vector<std::string> group_list = {"small.dlu"};
    bool spill = false;       // the group file holds a message that passes through the spill file
    bool hand_back = false;   // runs the finish stage (else -LW)
    std::optional<std::string> output_after = {};  // the text under the name after the run; none: gone
};

void PrintTo(const LeftoverLink& c, std::ostream* os) { *os << c.name; }

class LinkedOutputs : public ReliableDrive, public ::testing::WithParamInterface<LeftoverLink> {};

const GroupText spilling_group = message_group(2, 1500, 20, 0);

// The global history after a run over small_group: three hits today.
std::string khf_of_one_kill_text() { return history_record(std::string(kill_text), 3, today_date_text()); }

TEST_P(LinkedOutputs, ReplaceTheLinkAndLeaveItsTargetAlone) {
    const LeftoverLink& c = GetParam();
    const GroupText& group = c.spill ? spilling_group : small_group;
    write("HOME/siftweed.grp", crlf(c.group_list));
    write("NEWS/small.dlu", group.before);
    if (c.kind == LinkKind::symbolic)
        fs::create_symlink(path("OUTSIDE/victim"), path(c.link));
    else
        fs::create_hard_link(path("OUTSIDE/victim"), path(c.link));

    const RunResult r = run_siftweed(c.hand_back ? std::vector<std::string>{"DIR[\\NEWS]"}
                                                 : std::vector<std::string>{"-LW", "DIR[\\NEWS]"});

    EXPECT_EQ(r.status, 0) << r.screen;
    EXPECT_EQ(read("NEWS/small.dlu"), group.after);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path("NEWS/small.dlu"))));
    if (!c.output_after) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(path(c.link)))) << c.link << " is left";
    } else {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path(c.link)))) << c.link << " is no file of its own";
        EXPECT_EQ(fs::hard_link_count(path(c.link)), 1u);
        EXPECT_EQ(read(c.link), *c.output_after);
    }
    expect_nothing_outside_changed_and_nothing_left();
}

INSTANTIATE_TEST_SUITE_P(Reliability, LinkedOutputs, ::testing::Values(
    LeftoverLink{.name = "WorkFileSymbolic", .link = "NEWS/killwork.zzz", .kind = LinkKind::symbolic},
    LeftoverLink{.name = "WorkFileHard", .link = "NEWS/killwork.zzz", .kind = LinkKind::hard},
    LeftoverLink{.name = "SpillFileSymbolic", .link = "NEWS/siftweed.tmp", .kind = LinkKind::symbolic,
                 .spill = true},
    LeftoverLink{.name = "SpillFileHard", .link = "NEWS/siftweed.tmp", .kind = LinkKind::hard, .spill = true},
    LeftoverLink{.name = "ListingTargetSymbolic", .link = "HOME/siftweed.tmp", .kind = LinkKind::symbolic,
                 .group_list = {"small.*"}},
    LeftoverLink{.name = "GlobalHistorySymbolic", .link = "HOME/siftweed.khf", .kind = LinkKind::symbolic,
                 .output_after = khf_of_one_kill_text()},
    LeftoverLink{.name = "GlobalHistoryHard", .link = "HOME/siftweed.khf", .kind = LinkKind::hard,
                 .output_after = khf_of_one_kill_text()},
    LeftoverLink{.name = "GroupHistorySymbolic", .link = "HOME/small.khf", .kind = LinkKind::symbolic,
                 .output_after = ""},
    LeftoverLink{.name = "ChainFileSymbolic", .link = "LW/lw.chn", .kind = LinkKind::symbolic,
                 .hand_back = true, .output_after = crlf({"chain one", "chain two"})},
    LeftoverLink{.name = "ChainFileHard", .link = "LW/lw.chn", .kind = LinkKind::hard, .hand_back = true,
                 .output_after = crlf({"chain one", "chain two"})}),
    [](const ::testing::TestParamInfo<LeftoverLink>& info) { return info.param.name; });

// lwsplit's part files: a part name linked to another file, or to the
// message file itself, is replaced; the message file and the victim keep
// their texts.
struct LinkedPart {
    std::string name;
    std::string link_to;  // relative to the root
    LinkKind kind;
};

void PrintTo(const LinkedPart& c, std::ostream* os) { *os << c.name; }

class LinkedParts : public ReliableDrive, public ::testing::WithParamInterface<LinkedPart> {};

TEST_P(LinkedParts, ReplaceTheLinkAndLeaveItsTargetAlone) {
    const LinkedPart& c = GetParam();
    const std::string messages = crlf({"a", ".", "b", ".", "c", "."});
    write("HOME/MSGS.TXT", messages);
    const std::string target_before = read(c.link_to);
    if (c.kind == LinkKind::symbolic)
        fs::create_symlink(path(c.link_to), path("HOME/MSGS.002"));
    else
        fs::create_hard_link(path(c.link_to), path("HOME/MSGS.002"));
    RunOptions options;
    options.cwd = "HOME";
    const RunResult r = lwsplit({"msgs.txt"}, options);
    EXPECT_EQ(r.status, 0) << r.screen;
    EXPECT_EQ(read("HOME/MSGS.TXT"), messages);
    EXPECT_EQ(read(c.link_to), target_before);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path("HOME/MSGS.002"))));
    EXPECT_EQ(fs::hard_link_count(path("HOME/MSGS.002")), 1u);
    EXPECT_EQ(read("HOME/MSGS.002"), crlf({"b", "."}));
    expect_nothing_outside_changed_and_nothing_left();
}

INSTANTIATE_TEST_SUITE_P(Reliability, LinkedParts, ::testing::Values(
    LinkedPart{"ToAFileElsewhereSymbolic", "OUTSIDE/victim", LinkKind::symbolic},
    LinkedPart{"ToAFileElsewhereHard", "OUTSIDE/victim", LinkKind::hard},
    LinkedPart{"ToTheMessageFileSymbolic", "HOME/MSGS.TXT", LinkKind::symbolic},
    LinkedPart{"ToTheMessageFileHard", "HOME/MSGS.TXT", LinkKind::hard}),
    [](const ::testing::TestParamInfo<LinkedPart>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Permissions and owners: a replaced group file keeps its mode, owner and
// group; a group file that the running user may not write is not replaced.

TEST_F(ReliableDrive, AReplacedGroupFileKeepsItsModeOwnerAndGroup) {
    write("HOME/siftweed.grp", crlf({"private.dlu", "shared.dlu"}));
    write("NEWS/private.dlu", small_group.before);
    write("NEWS/shared.dlu", small_group.before);
    ::chmod(path("NEWS/private.dlu").c_str(), 0600);
    ::chmod(path("NEWS/shared.dlu").c_str(), 0664);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(path("NEWS/private.dlu").c_str(), 65534, 65534), 0);
    }
    struct stat before {};
    ::stat(path("NEWS/private.dlu").c_str(), &before);

    const RunResult r = run_siftweed({"-LW", "DIR[\\NEWS]"});

    EXPECT_EQ(r.status, 0);
    struct stat after {};
    ASSERT_EQ(::stat(path("NEWS/private.dlu").c_str(), &after), 0);
    EXPECT_EQ(read("NEWS/private.dlu"), small_group.after);
    EXPECT_EQ(after.st_mode & 07777, 0600u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    ASSERT_EQ(::stat(path("NEWS/shared.dlu").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0664u);
    expect_nothing_outside_changed_and_nothing_left();
}

// A group file reached through a link: the link is replaced by the filtered
// text, the file it led to is left alone, and the new file is as private as
// that file was.
TEST_F(ReliableDrive, AGroupFileThroughALinkKeepsTheAccessBitsOfItsTarget) {
    write("HOME/siftweed.grp", crlf({"linked.dlu"}));
    write("OUTSIDE/private.dlu", small_group.before);
    ::chmod(path("OUTSIDE/private.dlu").c_str(), 0600);
    fs::create_symlink(path("OUTSIDE/private.dlu"), path("NEWS/linked.dlu"));

    const RunResult r = run_siftweed({"-LW", "DIR[\\NEWS]"});

    EXPECT_EQ(r.status, 0) << r.screen;
    EXPECT_EQ(read("NEWS/linked.dlu"), small_group.after);
    EXPECT_EQ(read("OUTSIDE/private.dlu"), small_group.before);
    struct stat after {};
    ASSERT_EQ(::lstat(path("NEWS/linked.dlu").c_str(), &after), 0);
    EXPECT_TRUE(S_ISREG(after.st_mode));
    EXPECT_EQ(after.st_mode & 07777, 0600u);
}

// Runs as the unprivileged user 65534 (the tests run as root); without root
// or setpriv the cases that need it are skipped.
class AsAnotherUser : public ReliableDrive {
protected:
    void SetUp() override {
        ReliableDrive::SetUp();
        if (::geteuid() != 0 || std::system("command -v setpriv >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "needs root and setpriv to run as another user";
        // Every directory open to the other user, every file root's and
        // readable by all unless a test says otherwise.
        for (const auto& dir : {root_, path("HOME"), path("NEWS"), path("LW"), path("OUTSIDE")})
            fs::permissions(dir, fs::perms::all);
    }

    RunResult run_as_other_user(const std::vector<std::string>& args) const {
        std::vector<std::string> full = {"--reuid=65534", "--regid=65534", "--clear-groups", SIFTWEED_BIN};
        full.insert(full.end(), args.begin(), args.end());
        RunOptions options;
        options.cwd = "HOME";
        options.keys = "x";
        options.env["SIFTWEED_STATE_DIR"] = path(".state").string();
        return run("/usr/bin/setpriv", full, options);
    }

    void give_to_other_user(const std::string& relative) const {
        ASSERT_EQ(::chown(path(relative).c_str(), 65534, 65534), 0);
    }
};

TEST_F(AsAnotherUser, AGroupFileTheUserMayNotWriteIsNotReplaced) {
    write("HOME/siftweed.grp", crlf({"mine.dlu", "roots.dlu"}));
    write("NEWS/roots.dlu", small_group.before);
    write("NEWS/mine.dlu", small_group.before);
    ::chmod(path("NEWS/roots.dlu").c_str(), 0644);
    give_to_other_user("NEWS/mine.dlu");

    const RunResult r = run_as_other_user({"-LW", "-HIST", "DIR[\\NEWS]"});

    EXPECT_EQ(r.status, 2) << r.screen;
    EXPECT_EQ(read("NEWS/roots.dlu"), small_group.before);
    struct stat st {};
    ::stat(path("NEWS/roots.dlu").c_str(), &st);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(read("NEWS/mine.dlu"), small_group.after);
    EXPECT_EQ(r.row(22).substr(0, 4), " 75 ") << r.screen;
    expect_nothing_outside_changed_and_nothing_left();
}

// A history the user may not write is one line on standard error: the
// writes that fail after its failed open are only logged.
TEST_F(AsAnotherUser, AHistoryTheUserMayNotWriteIsOneLine) {
    write("HOME/siftweed.grp", crlf({"mine.dlu"}));
    write("HOME/siftweed.dat", crlf({"spam", "ham", "eggs"}));
    write("NEWS/mine.dlu", small_group.before);
    give_to_other_user("NEWS/mine.dlu");
    fs::permissions(path("HOME"), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);

    const RunResult r = run_as_other_user({"-LW", "DIR[\\NEWS]"});

    EXPECT_EQ(r.status, 2) << r.errors;
    EXPECT_NE(r.errors.find("siftweed: Path/File access error (error 75: Permission denied) during the saving of the "
                            "global history, last file siftweed.khf ("),
              std::string::npos)
        << r.errors;
    EXPECT_EQ(r.errors.find("Bad file name or number"), std::string::npos) << r.errors;
}

// ---------------------------------------------------------------------------
// A break, SIGTERM, SIGHUP or SIGQUIT while a big group file is filtered:
// the program ends as after a break (status 128 + the signal), the group file
// keeps its old text, no history is saved, and neither the work file nor the
// spill file is left.

enum class Stage { work_file, spill_file, line_mode };

struct Interruption {
    int signal;
    Stage stage;
};

std::string signal_name(int signal) {
    static const std::map<int, std::string> names = {
        {SIGINT, "Int"}, {SIGTERM, "Term"}, {SIGHUP, "Hup"}, {SIGQUIT, "Quit"}};
    return names.at(signal);
}

std::string case_name(const Interruption& c) {
    static const char* stages[] = {"WhileWritingTheWorkFile", "WhileSpilling", "InLineMode"};
    return signal_name(c.signal) + stages[static_cast<int>(c.stage)];
}

void PrintTo(const Interruption& c, std::ostream* os) { *os << case_name(c); }

std::string signal_case_name(const ::testing::TestParamInfo<Interruption>& info) { return case_name(info.param); }

// Runs siftweed in HOME on the work directory NEWS and sends it `signal`
// once `watched` is being written.
Ended signal_once_written(const fs::path& root, const fs::path& watched, int signal) {
    Child child({.binary = SIFTWEED_BIN, .args = {"-LW", "DIR[\\NEWS]"}, .drive = root, .cwd = root / "HOME",
                 .screen_file = root / "screen", .env = {{"SIFTWEED_STATE_DIR", (root / ".state").string()}}});
    EXPECT_TRUE(child.wait_until([&] { return !being_written(watched).empty(); }))
        << "the program ended before the signal could be sent";
    child.signal(signal);
    return child.wait();
}

class Interrupted : public ReliableDrive, public ::testing::WithParamInterface<Interruption> {};

TEST_P(Interrupted, LeavesEveryFileAsItWasAndNothingBehind) {
    const Interruption& c = GetParam();
    const std::string group = c.stage == Stage::line_mode ? "big.udr" : "big.dlu";
    const GroupText text = c.stage == Stage::spill_file   ? message_group(1, 400000, 60, 0)
                           : c.stage == Stage::line_mode ? line_group(400000, 60, 9)
                                                         : message_group(40000, 10, 60, 7);
    write("HOME/siftweed.grp", crlf({group}));
    write("HOME/siftweed.khf", history_record(std::string(kill_text), 4, "01-02-1999"));
    write("NEWS/" + group, text.before);
    const Tree before = drive_files();
    const fs::path watched = path(c.stage == Stage::spill_file ? "NEWS/siftweed.tmp" : "NEWS/killwork.zzz");

    const Ended ended = signal_once_written(root_, watched, c.signal);

    EXPECT_EQ(ended.status, 128 + c.signal);
    EXPECT_NE(ended.screen.find("*Break*"), std::string::npos) << ended.screen;
    EXPECT_TRUE(drive_files() == before) << "a file changed";
    expect_nothing_outside_changed_and_nothing_left();
}

INSTANTIATE_TEST_SUITE_P(Reliability, Interrupted, ::testing::Values(
    Interruption{SIGINT, Stage::work_file}, Interruption{SIGTERM, Stage::work_file},
    Interruption{SIGHUP, Stage::work_file}, Interruption{SIGQUIT, Stage::work_file},
    Interruption{SIGTERM, Stage::spill_file}, Interruption{SIGQUIT, Stage::spill_file},
    Interruption{SIGHUP, Stage::line_mode}, Interruption{SIGINT, Stage::line_mode}),
    signal_case_name);

// An old file under the work file's name, or under the spill file's once a
// message spills, counts as replaced by the group in hand: after the signal
// that name is gone, and the group file is as it was.
class InterruptedOverOldFiles : public ReliableDrive, public ::testing::WithParamInterface<Interruption> {};

TEST_P(InterruptedOverOldFiles, LeavesNeitherName) {
    const Interruption& c = GetParam();
    const GroupText text =
        c.stage == Stage::spill_file ? message_group(1, 400000, 60, 0) : message_group(40000, 10, 60, 7);
    write("HOME/siftweed.grp", crlf({"big.dlu"}));
    write("NEWS/big.dlu", text.before);
    write("NEWS/killwork.zzz", crlf({"old work"}));
    if (c.stage == Stage::spill_file) write("NEWS/siftweed.tmp", crlf({"old spill"}));
    const fs::path watched = path(c.stage == Stage::spill_file ? "NEWS/siftweed.tmp" : "NEWS/killwork.zzz");

    const Ended ended = signal_once_written(root_, watched, c.signal);

    EXPECT_EQ(ended.status, 128 + c.signal);
    EXPECT_EQ(read("NEWS/big.dlu"), text.before);
    expect_nothing_outside_changed_and_nothing_left();
}

INSTANTIATE_TEST_SUITE_P(Reliability, InterruptedOverOldFiles, ::testing::Values(
    Interruption{SIGINT, Stage::work_file}, Interruption{SIGTERM, Stage::spill_file}),
    signal_case_name);

// The signal arrives while the global history is being written, at the
// first write into its new file (a history too big for one buffer is
// written in several): the history keeps its old text, whole. A first run,
// traced, tells which of the program's writes that is; the second, on the
// same files, gets the signal there.
class InterruptedHistory : public ReliableDrive, public ::testing::WithParamInterface<int> {
protected:
    void lay_out() const {
        std::error_code ec;
        fs::remove_all(path(".state"), ec);
        write("HOME/siftweed.dat", crlf(texts_));
        write("HOME/siftweed.khf", history_);
        write("HOME/siftweed.grp", crlf({"small.dlu"}));
        write("NEWS/small.dlu", small_group.before);
    }

    RunResult traced(const std::vector<std::string>& trace) const {
        RunOptions options;
        options.cwd = "HOME";
        options.env = traced_env(root_);
        std::vector<std::string> args = {"-f"};
        args.insert(args.end(), trace.begin(), trace.end());
        args.insert(args.end(), {SIFTWEED_BIN, "-LW", "DIR[\\NEWS]"});
        return run("/usr/bin/strace", args, options);
    }

    // The number (from 1) of the program's first write into the new global
    // history, 0 when there is none.
    int first_history_write() const {
        const std::string log = path("strace.log").string();
        traced({"-y", "-o", log, "-e", "trace=write"});
        std::ifstream in(log);
        int count = 0;
        for (std::string line; std::getline(in, line);) {
            if (line.find("write(") == std::string::npos) continue;
            ++count;
            if (line.find("/.siftweed.khf.") != std::string::npos) return count;
        }
        return 0;
    }

    void SetUp() override {
        ReliableDrive::SetUp();
        // More records than one output buffer holds.
        texts_.push_back(std::string(kill_text));
        for (int i = 0; i < 8000; ++i) texts_.push_back("kill text number " + std::to_string(i) + " of many");
        for (const auto& text : texts_) history_ += history_record(text, 5, "01-02-1999");
    }

    std::vector<std::string> texts_;
    std::string history_;
};

TEST_P(InterruptedHistory, KeepsItsOldText) {
    if (!have_strace()) GTEST_SKIP() << "strace is not installed; skipped";
    const int sig = GetParam();
    lay_out();
    const int when = first_history_write();
    ASSERT_GT(when, 0) << "no write into a new history file was seen";
    lay_out();
    const RunResult r = traced({"-o", "/dev/null", "-e", "trace=write", "-e",
                                "inject=write:signal=" + std::to_string(sig) + ":when=" + std::to_string(when)});
    EXPECT_EQ(r.status, 128 + sig) << r.screen;
    EXPECT_EQ(r.screen.find("Returning"), std::string::npos);
    EXPECT_TRUE(read("HOME/siftweed.khf") == history_) << "the history lost its old text";
    EXPECT_EQ(read("NEWS/small.dlu"), small_group.after) << "the group stage had ended";
    expect_nothing_outside_changed_and_nothing_left();
}

INSTANTIATE_TEST_SUITE_P(Reliability, InterruptedHistory, ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const auto& info) { return signal_name(info.param); });

// ---------------------------------------------------------------------------
// One run per work directory.

TEST_F(ReliableDrive, ASecondRunOnTheSameDirectoryWaitsForTheFirst) {
    const GroupText text = message_group(40000, 10, 60, 7);
    write("HOME/siftweed.grp", crlf({"big.dlu"}));
    write("NEWS/big.dlu", text.before);
    const Launch launch{.binary = SIFTWEED_BIN, .args = {"-LW", "-HIST", "DIR[\\NEWS]"}, .drive = root_,
                        .cwd = path("HOME"), .screen_file = path("screen1"),
                        .env = {{"SIFTWEED_STATE_DIR", path(".state").string()}}};
    Child first(launch);
    ASSERT_TRUE(first.wait_until([&] { return !being_written(path("NEWS/killwork.zzz")).empty(); }));
    Launch second_launch = launch;
    second_launch.screen_file = path("screen2");
    Child second(second_launch);
    const Ended first_end = first.wait();
    const Ended second_end = second.wait();

    EXPECT_EQ(first_end.status, 0);
    EXPECT_EQ(second_end.status, 0);
    const std::string after = read("NEWS/big.dlu");
    EXPECT_EQ(after.find('\0'), std::string::npos) << "zero bytes in the group file";
    EXPECT_TRUE(without_empty_lines(after) == without_empty_lines(text.after)) << "messages were lost";
    expect_nothing_outside_changed_and_nothing_left();
}

TEST_F(ReliableDrive, ARunWhoseDirectoryStaysLockedEndsWith70TouchingNothing) {
    write("HOME/siftweed.grp", crlf({"small.dlu"}));
    write("HOME/kill-.grp", crlf({"small.dlu"}));
    write("NEWS/small.dlu", small_group.before);
    const Tree before = drive_files();
    const int held = ::open(path("NEWS").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    const RunResult r = run_siftweed({"DIR[\\NEWS]"});
    ::close(held);

    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.row(1), "Initializing...");
    EXPECT_EQ(r.row(22), " 70") << r.screen;
    EXPECT_TRUE(drive_files() == before) << "a file changed";
}

// ---------------------------------------------------------------------------
// Kill lists that exist but cannot be read: shown, taken as empty, and their
// histories kept.

TEST_F(AsAnotherUser, AnUnreadableKillListKeepsItsHistory) {
    const GroupWithHistories g = lay_out_group_with_histories();
    write("HOME/small.swl", crlf({"group text"}));
    // The user's own group file and histories; the lists someone else's.
    for (const char* file : {"NEWS/small.dlu", "HOME/siftweed.khf", "HOME/small.khf"}) give_to_other_user(file);
    for (const char* list : {"HOME/siftweed.dat", "HOME/small.swl"}) ::chmod(path(list).c_str(), 0600);

    const RunResult r = run_as_other_user({"-LW", "DIR[\\NEWS]"});

    EXPECT_EQ(r.status, 2) << r.screen;
    EXPECT_EQ(r.row(22).substr(0, 4), " 75 ") << r.screen;
    expect_histories_kept_and_nothing_killed(g);
}

// Kill lists that are there but are no files (directories): nothing is
// shown for them, as for lists that are missing, but their histories stay.
TEST_F(ReliableDrive, AKillListThatIsNoFileKeepsItsHistory) {
    const GroupWithHistories g = lay_out_group_with_histories();
    fs::remove(path("HOME/siftweed.dat"));
    fs::create_directory(path("HOME/siftweed.dat"));
    fs::create_directory(path("HOME/small.swl"));

    const RunResult r = run_siftweed({"-LW", "DIR[\\NEWS]"});

    EXPECT_EQ(r.status, 0) << r.screen;
    expect_histories_kept_and_nothing_killed(g);
}

// ---------------------------------------------------------------------------
// A "DIR[" without its "]", with no DOS_DRIVE_C (drive C: is then the host's
// root): the run ends before its first stage. The only thing a run in the
// root could reach here is a marker file of this test's own, which the
// unwanted-group list names.

TEST_F(ReliableDrive, AMalformedWorkDirectoryNeverReachesTheHostsRoot) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to place the marker in /";
    const std::string marker = "siftweed-test-marker-" + std::to_string(::getpid()) + "-" + root_.filename().string();
    const fs::path marker_path = fs::path("/") / (marker + ".bak");
    std::ofstream(marker_path) << "marker";
    write("HOME/kill-.grp", crlf({marker + ".bak"}));
    write("HOME/siftweed.grp", crlf({marker + ".dlu"}));
    const Tree before = drive_files();
    RunOptions options;
    options.cwd = "HOME";
    options.env["SIFTWEED_STATE_DIR"] = path(".state").string();

    const RunResult r = run("/usr/bin/env", {"-u", "DOS_DRIVE_C", SIFTWEED_BIN, "DIR[C:\\NEWS", "-LW"}, options);
    const bool marker_kept = fs::exists(marker_path);
    fs::remove(marker_path);

    EXPECT_TRUE(marker_kept) << "the run deleted a file in the host's root";
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.row(1), "Initializing...");
    EXPECT_EQ(r.row(22), " 5");
    EXPECT_TRUE(drive_files() == before) << "a file changed";
}

// ---------------------------------------------------------------------------
// What reaches the disk: after each group's rename the directory is flushed
// (once per group), and each history file is flushed before its rename.

TEST_F(ReliableDrive, GroupRenamesAndHistoriesReachTheDisk) {
    if (!have_strace()) GTEST_SKIP() << "strace is not installed; skipped";
    write("HOME/siftweed.grp", crlf({"a.dlu", "b.dlu"}));
    write("HOME/a.swl", crlf({"nothing"}));
    write("NEWS/a.dlu", small_group.before);
    write("NEWS/b.dlu", small_group.before);
    const std::string log = path("strace.log").string();
    RunOptions options;
    options.cwd = "HOME";
    options.env = traced_env(root_);
    const RunResult r = run("/usr/bin/strace", {"-f", "-y", "-o", log, "-e", "trace=fsync,fdatasync,rename,renameat,renameat2",
                                                SIFTWEED_BIN, "-LW", "DIR[\\NEWS]"},
                            options);
    ASSERT_EQ(r.status, 0) << r.screen;
    std::vector<std::string> calls;
    {
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) calls.push_back(line);
    }
    const std::string news = fs::canonical(path("NEWS")).string();
    const std::string home = fs::canonical(path("HOME")).string();
    const auto is_rename_to = [](const std::string& call, const std::string& target) {
        return call.find("rename") != std::string::npos && call.find("\"" + target + "\"") != std::string::npos;
    };
    const auto is_fsync_of = [](const std::string& call, const std::string& file) {
        return call.find("fsync(") != std::string::npos && call.find("<" + file + ">") != std::string::npos;
    };
    for (const std::string group : {"a.dlu", "b.dlu"}) {
        std::size_t renamed = 0;
        while (renamed < calls.size() && !is_rename_to(calls[renamed], news + "/" + group)) ++renamed;
        ASSERT_LT(renamed, calls.size()) << group << " was not renamed into place";
        int directory_syncs = 0;
        for (std::size_t i = renamed + 1; i < calls.size() && calls[i].find("rename") == std::string::npos; ++i)
            directory_syncs += is_fsync_of(calls[i], news);
        EXPECT_EQ(directory_syncs, 1) << "the directory is flushed once after the rename of " << group;
    }
    for (const std::string history : {"a.khf", "b.khf", "siftweed.khf"}) {
        std::size_t renamed = 0;
        while (renamed < calls.size() && !is_rename_to(calls[renamed], home + "/" + history)) ++renamed;
        ASSERT_LT(renamed, calls.size()) << history << " was not renamed into place";
        const std::regex temp_name("<" + home + "/\\." + std::regex_replace(history, std::regex("\\."), "\\.") + "\\.[^>]*>");
        bool synced_before = false;
        for (std::size_t i = 0; i < renamed; ++i)
            synced_before = synced_before || (calls[i].find("fsync(") != std::string::npos &&
                                              std::regex_search(calls[i], temp_name));
        EXPECT_TRUE(synced_before) << history << " is renamed before it reaches the disk";
        bool directory_synced = false;
        for (std::size_t i = renamed + 1; i < calls.size() && !directory_synced; ++i)
            directory_synced = is_fsync_of(calls[i], home);
        EXPECT_TRUE(directory_synced) << "the directory is flushed after the rename of " << history;
    }
}

}  // namespace
}  // namespace e2e
