// Names and files a neighbour can leave on the drive: a file name with a
// line end in it never becomes group names of its own, the state directory
// is never filtered as a work directory, a history file that cannot be read
// keeps its records, and no control byte of a name reaches the log raw.
#include <fstream>
#include <sstream>

#include "group_files.h"
#include "harness.h"

namespace e2e {
namespace {

class NeighbourNames : public TempDrive {
protected:
    void SetUp() override {
        TempDrive::SetUp();
        write("HOME/siftweed.dat", crlf({std::string(kill_text)}));
    }
    RunResult filter(const std::string& work_dir, const std::map<std::string, std::string>& env = {}) const {
        RunOptions options;
        options.cwd = "HOME";
        options.env = env;
        return siftweed({"-LW", "-HIST", "DIR[" + work_dir + "]"}, options);
    }
    std::string log(const fs::path& state) const {
        std::ifstream in(state / "siftweed.log", std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    const GroupText group_ = message_group(6, 3, 30, 2);
};

// A name with a control byte is left out of the listing (and told in the
// log): its line ends cannot name another file for the filter.
TEST_F(NeighbourNames, ANameWithALineEndNamesNoOtherGroup) {
    write("private/mbox.dlu", group_.before);
    const std::string planted = "q\r\n..\\private\\mbox.dlu";
    write("NEWS/" + planted, "planted");
    write("NEWS/e\x1b[2J.dlu", group_.before);
    write("NEWS/plain.dlu", group_.before);
    write("HOME/siftweed.grp", crlf({"*.dlu"}));

    const RunResult r = filter("\\NEWS");

    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(read("private/mbox.dlu"), group_.before) << "a file outside the work directory was filtered";
    EXPECT_EQ(read("NEWS/" + planted), "planted");
    EXPECT_EQ(read("NEWS/e\x1b[2J.dlu"), group_.before);
    EXPECT_EQ(read("NEWS/plain.dlu"), group_.after) << "the other groups are filtered as before";
    const std::string events = log(state_dir());
    EXPECT_NE(events.find("left out of every listing: \"" + path("NEWS").string() + "/q\\x0D\\x0A..\\private\\mbox.dlu\""),
              std::string::npos)
        << events;
    EXPECT_NE(events.find("NEWS/e\\x1B[2J.dlu\", a name with a control character"), std::string::npos) << events;
}

// A group named with an escape sequence is logged with it escaped.
TEST_F(NeighbourNames, TheLogHoldsNoRawControlByte) {
    write("NEWS/e\x1b]0;owned\x07.dlu", group_.before);
    write("HOME/siftweed.grp", crlf({"e\x1b]0;owned\x07.dlu"}));

    filter("\\NEWS");

    const std::string events = log(state_dir());
    EXPECT_NE(events.find("e\\x1B]0;owned\\x07.dlu"), std::string::npos) << events;
    EXPECT_EQ(events.find('\x1b'), std::string::npos) << events;
    EXPECT_EQ(events.find('\x07'), std::string::npos) << events;
}

// The state directory, or what lies below it, is never a work directory:
// named in DIR[ directly or reached through a link, its files stay as the
// store wrote them.
struct StateWorkDirCase {
    const char* name;
    bool through_link;
};

void PrintTo(const StateWorkDirCase& c, std::ostream* os) { *os << c.name; }

class StateAsWorkDirectory : public NeighbourNames, public ::testing::WithParamInterface<StateWorkDirCase> {};

TEST_P(StateAsWorkDirectory, IsNeverFiltered) {
    const fs::path state = path("STATE");
    const std::map<std::string, std::string> env = {{"SIFTWEED_STATE_DIR", state.string()}};
    write("NEWS/small.dlu", group_.before);
    write("HOME/siftweed.grp", crlf({"small.dlu"}));
    ASSERT_EQ(filter("\\NEWS", env).status, 0);
    std::string id;
    for (const auto& e : fs::directory_iterator(state / "killed")) id = e.path().filename();
    ASSERT_FALSE(id.empty());
    const Tree before = snapshot(true);
    std::string work_dir = "\\STATE\\killed\\" + id;
    if (GetParam().through_link) {
        fs::create_directory_symlink(state / "killed" / id, path("NEWS/kept"));
        work_dir = "\\NEWS\\kept";
    }
    write("HOME/siftweed.grp", crlf({"*", "small.dlu", "index\\small.dlu"}));

    filter(work_dir, env);

    Tree after = snapshot(true);
    for (Tree* t : {&after, const_cast<Tree*>(&before)}) std::erase_if(*t, [](const auto& f) {
        return f.first.find("siftweed.log") != std::string::npos || f.first.rfind("HOME/", 0) == 0;
    });
    for (const auto& [name, text] : before) {
        if (name.rfind("STATE/killed/" + id, 0) != 0) continue;
        EXPECT_TRUE(after.count(name) && after.at(name) == text) << name << " changed";
    }
}

INSTANTIATE_TEST_SUITE_P(State, StateAsWorkDirectory,
                         ::testing::Values(StateWorkDirCase{"Named", false}, StateWorkDirCase{"ThroughALink", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A history file that cannot be opened or read keeps its records.
struct UnreadableHistoryCase {
    const char* name;
    const char* file;    // in HOME
    const char* inject;  // the fault at its first call
};

void PrintTo(const UnreadableHistoryCase& c, std::ostream* os) { *os << c.name; }

class UnreadableHistory : public NeighbourNames, public ::testing::WithParamInterface<UnreadableHistoryCase> {};

TEST_P(UnreadableHistory, IsKeptAsItIs) {
    if (!have_strace()) GTEST_SKIP() << "strace is not installed; skipped";
    const UnreadableHistoryCase& c = GetParam();
    write("NEWS/small.dlu", group_.before);
    write("HOME/siftweed.grp", crlf({"small.dlu"}));
    write("HOME/small.swl", crlf({std::string(kill_text)}));
    const std::string history = history_record(std::string(kill_text), 7, "01-02-1999");
    write(std::string("HOME/") + c.file, history);
    RunOptions options;
    options.cwd = "HOME";
    const std::string file = path(std::string("HOME/") + c.file).string();

    const RunResult r = run("/usr/bin/strace", {"-f", "-o", "/dev/null", "-P", file, "-e", std::string("inject=") + c.inject,
                                                SIFTWEED_BIN, "-LW", "DIR[\\NEWS]"},
                            options);

    EXPECT_EQ(read(std::string("HOME/") + c.file), history) << r.screen;
    EXPECT_EQ(read("NEWS/small.dlu"), group_.after) << "the group is filtered as before";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UnreadableHistory,
    ::testing::Values(UnreadableHistoryCase{"GlobalReadFails", "siftweed.khf", "read:error=EIO:when=1"},
                      UnreadableHistoryCase{"GlobalOpenRefused", "siftweed.khf", "openat:error=EACCES:when=1"},
                      UnreadableHistoryCase{"GroupReadFails", "small.khf", "read:error=EIO:when=1"},
                      UnreadableHistoryCase{"GroupOpenRefused", "small.khf", "openat:error=EACCES:when=1"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
