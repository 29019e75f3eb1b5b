// Faults and breaks from end to end: a full disk, read-only files and
// directories, group files that are missing or are no files, and a keyboard
// break in the middle of a group file. Whatever happens, every group file
// holds exactly its old text or exactly its filtered text, the work file and
// the spill file are gone, the error number stands at row 22, column 1, and
// the run goes on with the next group.
//
// Each run uses the same drive: the current directory HOME with the group
// list, the kill lists and the histories, and the work directory NEWS with
// the group files. A fault that needs its own file system (a small tmpfs, a
// read-only mount) is mounted over one of the two, which takes root; without
// it such a case is skipped.
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <ostream>
#include <regex>
#include <thread>
#include <utility>

#include "child.h"
#include "group_files.h"
#include "harness.h"

namespace e2e {
namespace {

// ---------------------------------------------------------------------------
// A drive with mounts of its own, taken down again after the test.

class MountingDrive : public TempDrive {
protected:
    void TearDown() override {
        for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it)
            if (::umount2(it->c_str(), 0) != 0) ::umount2(it->c_str(), MNT_DETACH);
        mounts_.clear();
        TempDrive::TearDown();
    }

    // Whether this test may mount file systems (it runs as root and the
    // system lets it).
    bool can_mount() {
        if (::geteuid() != 0) return false;
        fs::create_directories(path(".probe"));
        if (!mount_tmpfs(".probe", 64)) return false;
        ::umount2(path(".probe").c_str(), 0);
        mounts_.pop_back();
        return true;
    }

    bool mount_tmpfs(const std::string& relative, std::size_t kib) {
        fs::create_directories(path(relative));
        const std::string command = "mount -t tmpfs -o size=" + std::to_string(kib) + "k tmpfs '" +
                                    path(relative).string() + "' 2>/dev/null";
        if (std::system(command.c_str()) != 0) return false;
        mounts_.push_back(path(relative));
        return true;
    }

    bool remount_read_only(const std::string& relative) {
        const std::string command = "mount -o remount,ro '" + path(relative).string() + "' 2>/dev/null";
        return std::system(command.c_str()) == 0;
    }

    // The work file and the spill file, wherever they are (letter case aside).
    std::vector<std::string> work_files_left() const {
        std::vector<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(root_)) {
            if (!entry.is_regular_file()) continue;
            std::string name = entry.path().filename().string();
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (name == "killwork.zzz" || name == "siftweed.tmp")
                left.push_back(fs::relative(entry.path(), root_).string());
        }
        return left;
    }

    std::vector<fs::path> mounts_;
};

// The first cells of a screen row as text (the frame's block is "\u2588").
std::string row_start(const RunResult& result, int row, std::size_t bytes) {
    return result.row(row).substr(0, bytes);
}

// The name field: row 5 from column 48 to the frame, without trailing blanks.
std::string name_field(const RunResult& result) {
    const std::string row = result.row(5);
    std::string text;
    int column = 1;
    for (std::size_t i = 0; i < row.size(); ++column) {
        const auto lead = static_cast<unsigned char>(row[i]);
        const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (column >= 48 && column < 80) text += row.substr(i, n);
        i += n;
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// ---------------------------------------------------------------------------
// Faults in the group stage. The group list names three group files by
// default: two big ones, which the fault strikes, and a small one between
// them, which must still be filtered. The second big one comes last, so that
// its error number is what the screen shows at the end.

enum class Mount { none, work_tmpfs, home_tmpfs, work_read_only };
enum class Kind { big_messages, big_message, small, all_killed, big_rest };
enum class After { old_text, filtered, gone };

// A group text followed by a Ctrl-Z and `bytes` more, which filtering keeps.
GroupText with_rest(GroupText g, std::size_t bytes) {
    const std::string rest = "\x1A" + std::string(bytes, 'r');
    g.before += rest;
    g.after += rest;
    return g;
}

const GroupText& text_of(Kind kind) {
    static const GroupText big_messages = message_group(1150, 6, 50, 10);  // about 300 KB
    static const GroupText big_message = message_group(1, 1200, 250, 0);   // 1200 lines, spilled
    static const GroupText small = message_group(4, 3, 30, 2);
    static const GroupText all_killed = message_group(2, 3, 30, 1);
    static const GroupText big_rest = with_rest(small, 300 * 1024);  // what follows a Ctrl-Z, kept
    switch (kind) {
        case Kind::big_messages: return big_messages;
        case Kind::big_message: return big_message;
        case Kind::small: return small;
        case Kind::all_killed: return all_killed;
        case Kind::big_rest: return big_rest;
    }
    std::abort();
}

using Files = std::vector<std::pair<std::string, Kind>>;
using Outcomes = std::vector<std::pair<std::string, After>>;

struct Fault {
    std::string name;
    Mount mount = Mount::none;
    std::size_t kib = 0;  // size of the tmpfs
    std::vector<std::string> list = {"big1.dlu", "small.dlu", "big2.dlu"};
    Files files = {{"big1.dlu", Kind::big_messages}, {"small.dlu", Kind::small}, {"big2.dlu", Kind::big_messages}};
    int group_kill_texts = 0;  // entries of big1.swl and big2.swl
    std::function<void(const fs::path& root)> spoil = {};  // the fault, made on the drive
    Outcomes outcomes = {};
    std::string error = "";       // how row 22 begins; "" when no number is shown
    std::string name_shown = "";  // the name field at the end; "" when not checked
    bool history_saved = true;    // the run reached the global history save
};

void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

class FaultsGroupStage : public MountingDrive, public ::testing::WithParamInterface<Fault> {};

std::string big_kill_list(int entries) {
    std::string text;
    for (int i = 0; i < entries; ++i) text += "nowhere-to-be-found-" + std::to_string(10000 + i) + "\r\n";
    return text;
}

TEST_P(FaultsGroupStage, GroupFilesKeepOldOrFilteredText) {
    const Fault& f = GetParam();
    if (f.mount != Mount::none && !can_mount()) {
        GTEST_SKIP() << "needs root and tmpfs mounts to make this fault; skipped";
    }
    fs::create_directories(path("HOME"));
    fs::create_directories(path("NEWS"));
    if (f.mount != Mount::none) {
        ASSERT_TRUE(mount_tmpfs(f.mount == Mount::home_tmpfs ? "HOME" : "NEWS", f.kib));
    }

    write("HOME/siftweed.grp", crlf(f.list));
    write("HOME/siftweed.dat", crlf({std::string(kill_text)}));
    if (f.group_kill_texts > 0) {
        write("HOME/big1.swl", big_kill_list(f.group_kill_texts));
        write("HOME/big2.swl", big_kill_list(f.group_kill_texts));
    }
    for (const auto& [name, kind] : f.files) write("NEWS/" + name, text_of(kind).before);
    if (f.spoil) f.spoil(root_);
    if (f.mount == Mount::work_read_only) {
        ASSERT_TRUE(remount_read_only("NEWS"));
    }

    RunOptions in_home;
    in_home.cwd = "HOME";
    const RunResult result = siftweed({"-LW", "DIR[\\NEWS]"}, in_home);

    EXPECT_EQ(result.status, 2) << result.screen;
    for (const auto& [name, after] : f.outcomes) {
        const Kind kind = std::find_if(f.files.begin(), f.files.end(), [&](auto& p) { return p.first == name; })->second;
        const std::string file = "NEWS/" + name;
        if (after == After::gone) {
            EXPECT_FALSE(exists(file)) << name;
            continue;
        }
        ASSERT_TRUE(exists(file)) << name;
        const bool old_text = after == After::old_text;
        EXPECT_TRUE(read(file) == (old_text ? text_of(kind).before : text_of(kind).after))
            << name << " does not hold its " << (old_text ? "old" : "filtered") << " text";
    }
    EXPECT_EQ(work_files_left(), std::vector<std::string>{});
    // The frame's left edge stands at row 22, column 1 unless a number was shown.
    const std::string error = f.error.empty() ? "\u2588" : f.error;
    EXPECT_EQ(row_start(result, 22, error.size()), error) << "screen:\n" << result.screen;
    if (!f.name_shown.empty()) {
        EXPECT_EQ(name_field(result), f.name_shown) << "screen:\n" << result.screen;
    }
    if (f.history_saved) {
        EXPECT_TRUE(exists("HOME/siftweed.khf")) << "the run ended before the global history was saved";
    }
}

const Outcomes bigs_old = {{"big1.dlu", After::old_text}, {"small.dlu", After::filtered}, {"big2.dlu", After::old_text}};
const Outcomes all_old = {{"big1.dlu", After::old_text}, {"small.dlu", After::old_text}, {"big2.dlu", After::old_text}};
const Outcomes all_filtered = {{"big1.dlu", After::filtered}, {"small.dlu", After::filtered}, {"big2.dlu", After::filtered}};
const Files big_messages_spilled = {
    {"big1.dlu", Kind::big_message}, {"small.dlu", Kind::small}, {"big2.dlu", Kind::big_message}};

INSTANTIATE_TEST_SUITE_P(Faults, FaultsGroupStage, ::testing::Values(
    // NEWS is a 768 KiB tmpfs that holds the three group files with about
    // 140 KiB to spare: a big group's work file (about 280 KB) or spill file
    // (its first 1000 lines, about 250 KB) does not fit.
    Fault{.name = "WorkFileFillsTheDisk", .mount = Mount::work_tmpfs, .kib = 768,
          .outcomes = bigs_old, .error = " 61 "},
    // The bytes after a Ctrl-Z (about 300 KB) do not fit behind the filtered text.
    Fault{.name = "RestAfterCtrlZFillsTheDisk", .mount = Mount::work_tmpfs, .kib = 768,
          .files = {{"big1.dlu", Kind::big_rest}, {"small.dlu", Kind::small}, {"big2.dlu", Kind::big_rest}},
          .outcomes = bigs_old, .error = " 61 "},
    Fault{.name = "SpillFileFillsTheDisk", .mount = Mount::work_tmpfs, .kib = 768, .files = big_messages_spilled,
          .outcomes = bigs_old, .error = " 61 "},
    // HOME is a 320 KiB tmpfs, two thirds full with the group kill lists; the
    // history of a big group (about 200 KB) does not fit. The group files are
    // replaced before their history is saved.
    Fault{.name = "HistorySaveFillsTheDisk", .mount = Mount::home_tmpfs, .kib = 320, .group_kill_texts = 4000,
          .outcomes = all_filtered, .error = " 61 ", .history_saved = false},
    Fault{.name = "ReadOnlyGroupFiles",
          .spoil = [](const fs::path& root) {
              for (const char* n : {"big1.dlu", "big2.dlu"})
                  fs::permissions(root / "NEWS" / n, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
          },
          .outcomes = bigs_old, .error = " 75 "},
    // Nothing can be created in NEWS: no group is filtered, and the run ends normally.
    Fault{.name = "ReadOnlyWorkDirectory", .mount = Mount::work_read_only, .kib = 4096,
          .outcomes = all_old, .error = " 75 "},
    Fault{.name = "WorkFileNameIsADirectory",
          .spoil = [](const fs::path& root) { fs::create_directory(root / "NEWS/killwork.zzz"); },
          .outcomes = all_old, .error = " 75 "},
    Fault{.name = "SpillFileNameIsADirectory", .files = big_messages_spilled,
          .spoil = [](const fs::path& root) { fs::create_directory(root / "NEWS/siftweed.tmp"); },
          .outcomes = bigs_old, .error = " 75 "},
    // Group files that cannot be opened: only their name is shown.
    Fault{.name = "GroupFileMissing", .list = {"missing.dlu", "small.dlu", "missing.dlu"},
          .files = {{"small.dlu", Kind::small}}, .outcomes = {{"small.dlu", After::filtered}},
          .name_shown = "missing.dlu"},
    Fault{.name = "DirectoryWhereAGroupFileIsExpected", .list = {"sub.dlu", "*.dlu"},
          .files = {{"small.dlu", Kind::small}},
          .spoil = [](const fs::path& root) { fs::create_directory(root / "NEWS/sub.dlu"); },
          .outcomes = {{"small.dlu", After::filtered}}, .name_shown = "sub.dlu"},
    Fault{.name = "NamedPipeWhereAGroupFileIsExpected", .list = {"pipe.dlu", "small.dlu", "pipe.dlu"},
          .files = {{"small.dlu", Kind::small}},
          .spoil = [](const fs::path& root) { ::mkfifo((root / "NEWS/pipe.dlu").c_str(), 0644); },
          .outcomes = {{"small.dlu", After::filtered}}, .name_shown = "pipe.dlu"},
    // The listing of a wildcard entry cannot be written: the entry gives no names.
    Fault{.name = "NamedPipeWhereTheListingGoes", .list = {"*.dlu", "small.dlu"},
          .files = {{"small.dlu", Kind::small}},
          .spoil = [](const fs::path& root) { ::mkfifo((root / "HOME/siftweed.tmp").c_str(), 0644); },
          .outcomes = {{"small.dlu", After::filtered}}, .name_shown = "small.dlu"},
    // a.dlu is listed twice; the first pass leaves nothing of it and deletes
    // it, so that it has vanished when its second listing comes.
    Fault{.name = "GroupFileVanishesAfterTheListing", .list = {"*.dlu", "a*.dlu"},
          .files = {{"a.dlu", Kind::all_killed}, {"small.dlu", Kind::small}},
          .outcomes = {{"a.dlu", After::gone}, {"small.dlu", After::filtered}}, .name_shown = "a.dlu"}),
    [](const ::testing::TestParamInfo<Fault>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// The keyboard break while a big group file is filtered, at several points of
// its filtering: the program ends with "*Break*" and status 130, the group
// file keeps its old text, and no history is saved.

enum class Point { work_file_created, work_file_grown, spill_file_created };

struct BreakCase {
    std::string name;
    std::string group;  // in NEWS
    std::function<GroupText()> make;
    Point point;
};

void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }

class FaultsBreak : public TempDrive, public ::testing::WithParamInterface<BreakCase> {};

bool bigger_than(const fs::path& file, std::uintmax_t bytes) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    return !ec && size > bytes;
}

TEST_P(FaultsBreak, GroupFileKeepsItsOldText) {
    const BreakCase& c = GetParam();
    const GroupText text = c.make();
    write("HOME/siftweed.grp", crlf({c.group}));
    write("HOME/siftweed.dat", crlf({std::string(kill_text)}));
    write("NEWS/" + c.group, text.before);
    const fs::path work = path("NEWS/killwork.zzz");
    const fs::path spill = path("NEWS/siftweed.tmp");

    Child child({.binary = SIFTWEED_BIN, .args = {"-LW", "DIR[\\NEWS]"}, .drive = root_, .cwd = path("HOME"),
                 .screen_file = path("screen")});
    const bool reached = child.wait_until([&] {
        switch (c.point) {
            case Point::work_file_created: return !being_written(work).empty();
            case Point::work_file_grown: return bigger_than(being_written(work), 1 << 20);
            case Point::spill_file_created: return !being_written(spill).empty();
        }
        return true;
    });
    ASSERT_TRUE(reached) << "the program ended before the break could be sent";
    child.signal(SIGINT);
    const Ended ended = child.wait();

    EXPECT_EQ(ended.status, 130);
    EXPECT_NE(ended.screen.find("*Break*"), std::string::npos) << ended.screen;
    EXPECT_TRUE(read("NEWS/" + c.group) == text.before) << c.group << " does not hold its old text";
    EXPECT_EQ(names("HOME"), (std::vector<std::string>{"siftweed.dat", "siftweed.grp"})) << "no history is saved";
    EXPECT_EQ(names("NEWS"), (std::vector<std::string>{c.group})) << "no work or spill file is left";
}

// About 60 MB each, enough to be still at work when the break comes.
INSTANTIATE_TEST_SUITE_P(Faults, FaultsBreak, ::testing::Values(
    BreakCase{"MessagesAtTheStart", "big.dlu", [] { return message_group(100000, 10, 60, 7); }, Point::work_file_created},
    BreakCase{"MessagesLater", "big.dlu", [] { return message_group(100000, 10, 60, 7); }, Point::work_file_grown},
    BreakCase{"WhileSpilling", "big.dlu", [] { return message_group(1, 1000000, 60, 0); }, Point::spill_file_created},
    BreakCase{"LineMode", "big.udr", [] { return line_group(1000000, 60, 9); }, Point::work_file_grown}),
    [](const ::testing::TestParamInfo<BreakCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Ctrl+C typed on a real terminal (a tmux pane): the break ends the program,
// and the shell that started it gets its terminal back as it was (echo and
// line editing on).

class FaultsTerminal : public TempDrive {
protected:
    void TearDown() override {
        if (!socket_.empty()) tmux("kill-server");
        TempDrive::TearDown();
    }

    int tmux(const std::string& arguments) const {
        const std::string command = "TMUX= tmux -S '" + socket_ + "' " + arguments + " >/dev/null 2>&1";
        return std::system(command.c_str());
    }

    std::string pane() const {
        const std::string file = path("pane").string();
        std::system(("TMUX= tmux -S '" + socket_ + "' capture-pane -p -t break > '" + file + "' 2>/dev/null").c_str());
        return read("pane");
    }

    // Polls until `condition` holds; false when it has not after a long
    // while (a minute), so that a hung program fails the test.
    static bool eventually(const std::function<bool()>& condition) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < give_up) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }

    std::string socket_;
};

// Ctrl+C is typed; SIGTERM, SIGHUP and SIGQUIT are sent to the program, which
// ends the same way, with 128 + the signal's number.
class FaultsTerminalSignal : public FaultsTerminal, public ::testing::WithParamInterface<int> {};

TEST_P(FaultsTerminalSignal, BreakGivesTheTerminalBack) {
    const int sig = GetParam();
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed; skipped";
    const GroupText text = message_group(100000, 10, 60, 7);
    write("HOME/siftweed.grp", crlf({"big.dlu"}));
    write("NEWS/big.dlu", text.before);
    const auto quoted = [](const fs::path& p) { return "'" + p.string() + "'"; };
    write("run.sh", "trap ':' INT\n"
                    "cd " + quoted(path("HOME")) + "\n"
                    "DOS_DRIVE_C=" + quoted(root_) + " SIFTWEED_STATE_DIR=" + quoted(state_dir()) + " sh -c 'echo $$ > \"$0\"; exec \"$@\"' " +
                    quoted(path("pid")) + " " + quoted(SIFTWEED_BIN) + " -LW 'DIR[\\NEWS]'\n"
                    "echo $? > " + quoted(path("status")) + "\n"
                    "stty -a > " + quoted(path("stty")) + "\n"
                    "sleep 600\n");
    socket_ = path("tmux.socket").string();
    ASSERT_EQ(tmux("-f /dev/null new-session -d -s break -x 80 -y 25 \"sh " + quoted(path("run.sh")) + "\""), 0);

    ASSERT_TRUE(eventually([&] { return !being_written(path("NEWS/killwork.zzz")).empty() || exists("status"); }));
    ASSERT_FALSE(exists("status")) << "the program ended before the break could be typed";
    if (sig == SIGINT) {
        ASSERT_EQ(tmux("send-keys -t break C-c"), 0);
    } else {
        ASSERT_EQ(::kill(static_cast<pid_t>(std::stol(read("pid"))), sig), 0);
    }
    // After the break the program waits for a key before it ends.
    ASSERT_TRUE(eventually([&] { return pane().find("Hit any key to return to system") != std::string::npos; }))
        << pane();
    EXPECT_NE(pane().find("*Break*"), std::string::npos) << pane();
    // Keys typed during the short pause before the wait are dropped: type
    // until one is taken.
    ASSERT_TRUE(eventually([&] {
        if (exists("stty") && read("stty").find("icanon") != std::string::npos) return true;
        tmux("send-keys -t break x");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return false;
    }));

    EXPECT_EQ(read("status"), std::to_string(128 + sig) + "\n");
    const std::string stty = read("stty");
    EXPECT_TRUE(std::regex_search(stty, std::regex("(^|[ ;\n])icanon([ ;\n]|$)"))) << stty;
    EXPECT_TRUE(std::regex_search(stty, std::regex("(^|[ ;\n])echo([ ;\n]|$)"))) << stty;
    EXPECT_TRUE(std::regex_search(stty, std::regex("(^|[ ;\n])isig([ ;\n]|$)"))) << stty;
    EXPECT_TRUE(read("NEWS/big.dlu") == text.before) << "big.dlu does not hold its old text";
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultsTerminalSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
}  // namespace e2e
