// The runtime's means for a run that records what it would do and changes
// nothing: an output that goes nowhere, a removal only acted out, and a
// console that draws nothing and never waits for a key. Each must make the
// checks and raise the errors of the real operation, answer later lookups
// as the real one would leave them, and change no file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>

#include "console/console.h"
#include "dos/channel_table.h"
#include "errors/error.h"
#include "raised.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Every entry below a directory with its bytes, so that any change shows.
std::map<std::string, std::string> contents(const testutil::TempDir& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        out[fs::relative(e.path(), dir.path()).string()] = e.is_directory() ? "<dir>" : dir.read(fs::relative(e.path(), dir.path()).string());
    return out;
}

class ActedOut : public ::testing::Test {
protected:
    ActedOut() : fs_({{'C', dir.path().string()}}, dir.path().string()), channels(fs_) {
        dir.write("Comp.DLU", "one\r\ntwo\r\n");
        dir.write("misc.dlu", "three\r\n");
        dir.write("keep.txt", "kept\r\n");
        dir.write("locked.dlu", "read-only\r\n");
        ::chmod(dir.file("locked.dlu").c_str(), 0444);
        fs::create_directory(dir.path() / "sub");
    }
    static int error_of(const std::function<void()>& operation) { return testutil::error_raised_by(operation); }
    testutil::TempDir dir;
    dos::DosFileSystem fs_;
    dos::Channels channels;
};

TEST_F(ActedOut, OutputGoesNowhereAndCountsItsBytes) {
    const auto before = contents(dir);
    channels.open_nowhere(3, "comp.dlu");
    channels.writer(3).print_line("filtered");
    channels.writer(3).print(std::string(300000, 'x'));  // past a buffer's worth
    EXPECT_EQ(channels.writer(3).bytes_printed(), 10 + 300000);
    channels.close(3);
    channels.open_nowhere(4, "new.txt");
    channels.close(4);
    EXPECT_EQ(contents(dir), before);
}

struct NowhereCase {
    const char* name;
    const char* dos_name;
    int error;  // as open_output raises it
};

void PrintTo(const NowhereCase& c, std::ostream* os) { *os << c.name; }

class OutputNowhereChecks : public ActedOut, public ::testing::WithParamInterface<NowhereCase> {};

TEST_P(OutputNowhereChecks, AsAnOutputThatIsWritten) {
    const auto before = contents(dir);
    EXPECT_EQ(error_of([&] { channels.open_nowhere(3, GetParam().dos_name); }), GetParam().error);
    channels.close(3);
    EXPECT_EQ(error_of([&] { channels.open_output(5, GetParam().dos_name); }), GetParam().error);
    channels.discard(5);
    EXPECT_EQ(contents(dir), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputNowhereChecks, ::testing::Values(
    NowhereCase{"NewFile", "new.txt", 0},
    NowhereCase{"MissingDirectory", "nodir\\x.txt", dos::err::path_not_found},
    NowhereCase{"Directory", "sub", dos::err::path_file_access_error},
    NowhereCase{"ReadOnlyFile", "locked.dlu", dos::err::path_file_access_error}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ActedOut, ARemovalActedOutDeletesNothingAndLaterLookupsMissTheFiles) {
    const auto before = contents(dir);
    std::vector<std::string> told;
    struct Watch final : dos::DeletionWatch {
        std::vector<std::string>& told;
        explicit Watch(std::vector<std::string>& t) : told(t) {}
        void before_delete(const std::string&) override {}
        void after_delete(const std::string& host, bool deleted) override {
            if (deleted) told.push_back(host.substr(host.rfind('/') + 1));
        }
    } watch(told);
    channels.act_as_removing("*.dlu", [](std::string_view name) { return name == "locked.dlu"; }, &watch);
    EXPECT_EQ(told, (std::vector<std::string>{"Comp.DLU", "misc.dlu"}));
    EXPECT_EQ(contents(dir), before);
    // As after a real removal: no lookup, match or listing finds them.
    EXPECT_EQ(error_of([&] { channels.open_input(1, "COMP.dlu"); }), dos::err::file_not_found);
    EXPECT_EQ(error_of([&] { fs_.resolve_existing("misc.dlu"); }), dos::err::file_not_found);
    const auto listed = fs_.listing("*.dlu");
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), std::set<std::string>{"locked.dlu"});
    // Nothing left to delete under the pattern: as a real second removal.
    EXPECT_EQ(error_of([&] { channels.act_as_removing("c*.dlu", nullptr, nullptr); }), dos::err::file_not_found);
    EXPECT_EQ(error_of([&] { channels.open_input(1, "keep.txt"); }), 0);
    channels.close(1);
    // A file written under the name stands there again.
    fs_.act_as_written(dir.file("misc.dlu"));
    EXPECT_EQ(error_of([&] { fs_.resolve_existing("misc.dlu"); }), 0);
}

struct RemovalCase {
    const char* name;
    const char* pattern;
    int error;
};

void PrintTo(const RemovalCase& c, std::ostream* os) { *os << c.name; }

class RemovalActedOutChecks : public ActedOut, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(RemovalActedOutChecks, RaiseAsTheRealRemoval) {
    channels.open_input(1, "keep.txt");
    const auto before = contents(dir);
    EXPECT_EQ(error_of([&] { channels.act_as_removing(GetParam().pattern, nullptr, nullptr); }), GetParam().error);
    EXPECT_EQ(contents(dir), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, RemovalActedOutChecks, ::testing::Values(
    RemovalCase{"NothingMatches", "*.zzz", dos::err::file_not_found},
    RemovalCase{"OpenFile", "keep.txt", dos::err::file_already_open},
    RemovalCase{"MissingDirectory", "nodir\\*.dlu", dos::err::path_not_found}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SilentConsole, AnswersEveryWaitForAKeyAndShowsNothing) {
    const auto console = dos::Console::silent();
    console->print("Press any key");
    for (int i = 0; i < 3; ++i) console->wait_key();  // returns, never ends the program
    EXPECT_EQ(console->poll_key(), "\r");
}

}  // namespace
