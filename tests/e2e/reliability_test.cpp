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
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "group_files.h"
#include "harness.h"

namespace e2e {
namespace {

const std::string victim_text = "the victim's own text\r\n";

class ReliableDrive : public TempDrive {
protected:
    void SetUp() override {
        TempDrive::SetUp();
        for (const char* dir : {"HOME", "NEWS", "LW", "OUTSIDE"}) fs::create_directories(path(dir));
        write("OUTSIDE/victim", victim_text);
        write("HOME/siftweed.dat", crlf({std::string(kill_text)}));
        write("HOME/siftweed.rbo", crlf({"C:\\LW"}));
        write("HOME/kill.chn", crlf({"chain one", "chain two"}));
        write("LW/READER.EXE", "#!/bin/sh\nexit 0\n");
        fs::permissions(path("LW/READER.EXE"), fs::perms::owner_exec, fs::perm_options::add);
    }

    RunResult run_siftweed(const std::vector<std::string>& args, const std::string& keys = "x") const {
        RunOptions options;
        options.cwd = "HOME";
        options.keys = keys;
        options.env["SIFTWEED_STATE_DIR"] = path(".state").string();
        return siftweed(args, options);
    }

    // Names below the root that begin with "." (the program's new files
    // under their hidden names), the harness's own left aside.
    std::vector<std::string> hidden_files_left() const {
        std::vector<std::string> left;
        for (auto it = fs::recursive_directory_iterator(root_); it != fs::recursive_directory_iterator(); ++it) {
            const std::string name = it->path().filename().string();
            if (name == ".state") {
                it.disable_recursion_pending();
                continue;
            }
            if (name.front() == '.') left.push_back(fs::relative(it->path(), root_).string());
        }
        return left;
    }

    void expect_nothing_outside_changed_and_nothing_left() const {
        EXPECT_EQ(read("OUTSIDE/victim"), victim_text);
        EXPECT_EQ(names("OUTSIDE"), std::vector<std::string>{"victim"});
        EXPECT_FALSE(fs::exists(fs::symlink_status(path("NEWS/killwork.zzz"))));
        EXPECT_FALSE(fs::exists(fs::symlink_status(path("NEWS/siftweed.tmp"))));
        EXPECT_EQ(hidden_files_left(), std::vector<std::string>{});
    }
};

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

const GroupText small_group = message_group(6, 3, 20, 2);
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

    EXPECT_EQ(r.status, 0) << r.screen;
    EXPECT_EQ(read("NEWS/roots.dlu"), small_group.before);
    struct stat st {};
    ::stat(path("NEWS/roots.dlu").c_str(), &st);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(read("NEWS/mine.dlu"), small_group.after);
    EXPECT_EQ(r.row(22).substr(0, 4), " 75 ") << r.screen;
    expect_nothing_outside_changed_and_nothing_left();
}

}  // namespace
}  // namespace e2e
