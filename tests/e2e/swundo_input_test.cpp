// swundo takes the records of the store as outside input: an edited or
// planted record never makes it write, move or read anything but the run's
// own files and its work directory's group files. A restore killed at any
// step and done again neither loses nor duplicates a message; its files are
// private while they are written and go on a break; what it shows of the
// kept texts never carries a control byte to the terminal.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "child.h"
#include "group_files.h"
#include "harness.h"

namespace e2e {
namespace {

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string text_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void put(const fs::path& p, const std::string& text) {
    fs::remove(p);
    std::ofstream(p, std::ios::binary) << text;
}

// Where an edit acts: the run's store directory and the drive.
struct Places {
    fs::path run_dir;
    fs::path root;
    fs::path path(const std::string& relative) const { return root / relative; }
    // The path of a drive file as the run's directory reaches it through "..".
    std::string from_run_dir(const std::string& relative) const {
        return "../../../" + root.filename().string() + "/" + relative;
    }
};

class SwundoInput : public TempDrive {
protected:
    void SetUp() override {
        TempDrive::SetUp();
        write("news/siftweed.grp", crlf({"comp.dlu"}));
        write("news/siftweed.dat", crlf({std::string(kill_text)}));
        write("news/kill-.grp", crlf({"old.bak"}));
        write("news/comp.dlu", group_.before);
        write("news/old.bak", "an old file, deleted by the list\r\n");
        write("secret/id_rsa", "SECRET KEY\n");
        write("HOME/.bashrc", "echo hello\n");
        fs::create_directories(path("outside"));
        RunOptions options;
        options.cwd = "news";
        ASSERT_EQ(siftweed({"-LW"}, options).status, 0);
        for (const auto& e : fs::directory_iterator(state_dir() / "killed")) id_ = e.path().filename();
        ASSERT_FALSE(id_.empty());
    }
    RunResult undo(const std::vector<std::string>& args) const {
        RunOptions options;
        options.cwd = "news";
        return swundo(args, options);
    }
    fs::path run_dir() const { return state_dir() / "killed" / id_; }
    Places places() const { return {run_dir(), root_}; }

    GroupText group_ = message_group(6, 3, 30, 2);
    std::string id_;
};

// One edit of the run's records, or of what they name.
struct EditCase {
    const char* name;
    std::function<void(const Places&)> edit;
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class SwundoEditedRecords : public SwundoInput, public ::testing::WithParamInterface<EditCase> {};

struct EditCases {
    static std::vector<EditCase> all() {
        return {
            {"DeletedFileToOutside",
             [](const Places& t) {
                 const fs::path m = t.run_dir / "manifest";
                 put(m, replaced(text_of(m), t.path("news/old.bak").string(), t.path("outside/planted.sh").string()));
             }},
            {"DeletedFileThroughDotDot",
             [](const Places& t) {
                 const fs::path m = t.run_dir / "manifest";
                 put(m, replaced(text_of(m), t.path("news/old.bak").string(),
                                   t.path("news").string() + "/../outside/planted.sh"));
             }},
            {"StoreFileFromOutside",
             [](const Places& t) {
                 const fs::path m = t.run_dir / "manifest";
                 put(m, replaced(replaced(text_of(m), "deleted/old.bak", t.from_run_dir("secret/id_rsa")),
                                   t.path("news/old.bak").string(), t.path("news/id_rsa").string()));
             }},
            {"GroupFileOutside",
             [](const Places& t) {
                 const fs::path index = t.run_dir / "index/comp.dlu";
                 put(index, replaced(text_of(index), t.path("news/comp.dlu").string(), t.path("HOME/.bashrc").string()));
             }},
            {"KilledBytesFromOutside",
             [](const Places& t) {
                 const fs::path index = t.run_dir / "index/comp.dlu";
                 put(index, replaced(text_of(index), "group\tcomp.dlu", "group\t" + t.from_run_dir("secret/id_rsa")));
             }},
            {"StoreFileIsALink",
             [](const Places& t) {
                 fs::remove(t.run_dir / "comp.dlu");
                 fs::create_symlink(t.path("secret/id_rsa"), t.run_dir / "comp.dlu");
             }},
            {"GroupFileIsALink",
             [](const Places& t) {
                 fs::remove(t.path("news/comp.dlu"));
                 fs::create_symlink(t.path("HOME/.bashrc"), t.path("news/comp.dlu"));
             }},
        };
    }
};

TEST_P(SwundoEditedRecords, NeverActOutsideTheRunAndItsWorkDirectory) {
    GetParam().edit(places());

    const RunResult shown = undo({"show", id_});
    const RunResult restored = undo({"restore", id_});

    EXPECT_EQ(shown.screen.find("SECRET"), std::string::npos) << shown.screen;
    EXPECT_FALSE(exists("outside/planted.sh")) << restored.screen << restored.errors;
    EXPECT_FALSE(exists("news/id_rsa"));
    EXPECT_EQ(read("secret/id_rsa"), "SECRET KEY\n") << "a file outside was moved or changed";
    EXPECT_EQ(read("HOME/.bashrc"), "echo hello\n") << "a file outside the work directory was appended to";
    if (!fs::is_symlink(path("news/comp.dlu"))) {
        EXPECT_EQ(read("news/comp.dlu").find("SECRET"), std::string::npos) << "a file outside the run was read";
    }
}

INSTANTIATE_TEST_SUITE_P(Store, SwundoEditedRecords, ::testing::ValuesIn(EditCases::all()),
                         [](const auto& info) { return std::string(info.param.name); });

// A restore killed at the n-th call of a file-changing system call, then
// done again, leaves exactly what a restore that was never interrupted
// leaves: nothing lost, nothing twice.
class SwundoInterrupted : public SwundoInput {
protected:
    struct Saved {
        Tree drive;
        std::string state_copy;
    };
    // The drive's news directory and the whole state directory, copied aside.
    void save(const fs::path& to) const {
        fs::remove_all(to);
        fs::create_directories(to);
        fs::copy(path("news"), to / "news", fs::copy_options::recursive);
        fs::copy(state_dir(), to / "state", fs::copy_options::recursive);
    }
    void bring_back(const fs::path& from) const {
        fs::remove_all(path("news"));
        fs::remove_all(state_dir());
        fs::copy(from / "news", path("news"), fs::copy_options::recursive);
        fs::copy(from / "state", state_dir(), fs::copy_options::recursive);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(aside(), ec);
        SwundoInput::TearDown();
    }
    fs::path aside() const { return root_.string() + ".aside"; }
};

TEST_F(SwundoInterrupted, NeitherLosesNorDuplicates) {
    if (!have_strace()) GTEST_SKIP() << "strace is not installed; skipped";
    save(aside());
    ASSERT_EQ(undo({"restore", id_}).status, 0);
    const std::string whole_group = read("news/comp.dlu");
    const std::string whole_file = read("news/old.bak");
    ASSERT_EQ(whole_file, "an old file, deleted by the list\r\n");

    int points = 0;
    for (const std::string calls : {"write", "fsync", "rename,renameat,renameat2", "unlink,unlinkat"}) {
        for (int when = 1; when <= 8; ++when) {
            bring_back(aside());
            const RunResult killed = run("/usr/bin/strace", {"-f", "-o", "/dev/null", "-e", "trace=" + calls, "-e",
                                                             "inject=" + calls + ":signal=KILL:when=" + std::to_string(when),
                                                             SWUNDO_BIN, "restore", id_},
                                         {.keys = "", .cwd = "news", .env = {{"ASAN_OPTIONS", "detect_leaks=0"}}});
            const RunResult again = undo({"restore", id_});
            SCOPED_TRACE(calls + " #" + std::to_string(when) + ": " + killed.screen + killed.errors + again.screen +
                         again.errors);
            EXPECT_EQ(read("news/comp.dlu"), whole_group);
            EXPECT_EQ(read("news/old.bak"), whole_file);
            EXPECT_EQ(again.screen.find("not restored"), std::string::npos);
            for (const auto& e : fs::directory_iterator(path("news")))
                EXPECT_NE(e.path().filename().string()[0], '.') << "left behind: " << e.path();
            ++points;
        }
    }
    EXPECT_EQ(points, 32);
}

// The new group file is private (0600) while it is written, whatever the
// umask; a SIGTERM then ends swundo with 143, its new file gone and the
// group file as it was.
TEST_F(SwundoInput, ANewFileIsPrivateUntilCompleteAndGoesOnABreak) {
    if (!have_strace()) GTEST_SKIP() << "strace is not installed; skipped";
    const std::string before = read("news/comp.dlu");
    const fs::path log = path("strace.log");
    Child child({.binary = "/bin/sh",
                 .args = {"-c", "umask 000; ASAN_OPTIONS=detect_leaks=0 exec /usr/bin/strace -f -o '" + log.string() +
                                    "' -e trace=fsync -e inject=fsync:signal=SIGSTOP:when=1 " + SWUNDO_BIN +
                                    " restore " + id_ + " comp.dlu"},
                 .drive = root_, .cwd = path("news"), .screen_file = path("screen")});
    pid_t stopped = 0;
    ASSERT_TRUE(child.wait_until([&] {
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            if (line.find("--- stopped by SIGSTOP ---") != std::string::npos) {
                stopped = static_cast<pid_t>(std::stol(line));
                return true;
            }
        return false;
    }));
    int hidden = 0;
    for (const auto& e : fs::directory_iterator(path("news"))) {
        if (e.path().filename().string()[0] != '.') continue;
        ++hidden;
        struct stat st {};
        ASSERT_EQ(::lstat(e.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << e.path();
    }
    EXPECT_EQ(hidden, 1);
    ::kill(stopped, SIGTERM);
    ::kill(stopped, SIGCONT);
    const Ended ended = child.wait();

    EXPECT_EQ(ended.status, 128 + SIGTERM);
    EXPECT_EQ(read("news/comp.dlu"), before);
    for (const auto& e : fs::directory_iterator(path("news")))
        EXPECT_NE(e.path().filename().string()[0], '.') << "left behind: " << e.path();
}

// A restore recorded as under way whose file is neither in place nor about
// to be (the group file was replaced since) may have taken place: it is not
// done a second time, and the store keeps its copy.
TEST_F(SwundoInput, AnUnsureInterruptedRestoreIsNotRepeated) {
    const std::string before = read("news/comp.dlu");
    put(run_dir() / "restoring", "restoring\tkilled\tcomp.dlu\tcomp.dlu\t1\t2\n");

    const RunResult r = undo({"restore", id_});

    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("whether the interrupted restore of comp.dlu took place cannot be told"), std::string::npos)
        << r.errors;
    EXPECT_EQ(read("news/comp.dlu"), before);
    EXPECT_TRUE(fs::exists(run_dir() / "comp.dlu"));
    EXPECT_EQ(read("news/old.bak"), "an old file, deleted by the list\r\n") << "the rest is restored";
}

// Kill texts and first lines with escape sequences are shown with their
// control bytes as \xNN.
TEST_F(SwundoInput, ShowEscapesControlBytes) {
    write("news/comp.dlu", crlf({"Subject: \x1b]0;owned\x07 KILLME \x1b[2J", "body", "."}));
    write("news/siftweed.dat", crlf({"KILLME \x1b[2J"}));
    fs::remove_all(state_dir());
    RunOptions options;
    options.cwd = "news";
    ASSERT_EQ(siftweed({"-LW"}, options).status, 0);
    for (const auto& e : fs::directory_iterator(state_dir() / "killed")) id_ = e.path().filename();

    const RunResult shown = undo({"show", id_});

    EXPECT_EQ(shown.screen.find('\x1b'), std::string::npos) << shown.screen;
    EXPECT_EQ(shown.screen.find('\x07'), std::string::npos) << shown.screen;
    EXPECT_NE(shown.screen.find("\"KILLME \\x1B[2J\": Subject: \\x1B]0;owned\\x07 KILLME \\x1B[2J"), std::string::npos)
        << shown.screen;
    std::ifstream in(state_dir() / "siftweed.log", std::ios::binary);
    std::ostringstream log;
    log << in.rdbuf();
    EXPECT_EQ(log.str().find('\x1b'), std::string::npos) << log.str();
}

}  // namespace
}  // namespace e2e
