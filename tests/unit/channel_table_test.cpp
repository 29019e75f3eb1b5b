// The channel table: opening, closing, modes and the error numbers of misuse.
#include "dos/channel_table.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "errors/error.h"
#include "raised.h"
#include "temp_dir.h"

namespace {

// Gives each test a directory of its own that stands as drive C. The tests open files by DOS names
// and look at the result through the host names in `dir`, so that both sides of a name are
// checked.
class ChannelsTest : public ::testing::Test {
protected:
    // The paths passed here come from `dir`, which is declared first and so exists before `fs` and
    // `channels` are made. Data.TXT is written in mixed case because the tests open it as data.txt
    // or DATA.txt.
    ChannelsTest() : fs({{'C', dir.path().string()}}, dir.path().string()), channels(fs) {
        dir.write("Data.TXT", "line one\r\nline two\r\n");
        std::filesystem::create_directory(dir.path() / "sub");
    }
    // Gives 0 when the operation raises nothing, which the cases that must succeed expect.
    static int error_of(const std::function<void()>& operation) { return testutil::error_raised_by(operation); }
    // The order of these three members matters: they are destroyed in reverse, so the channels go
    // before the file system they refer to and the directory goes last.
    testutil::TempDir dir;
    dos::DosFileSystem fs;
    dos::Channels channels;
};

struct MisuseCase {
    const char* name;
    std::function<void(dos::Channels&)> operation;
    int error;
};

void PrintTo(const MisuseCase& c, std::ostream* os) { *os << c.name; }

// Takes WithParamInterface and not TestWithParam, since the fixture already derives from Test and
// a second Test base would make the class ambiguous.
class ChannelMisuse : public ChannelsTest, public ::testing::WithParamInterface<MisuseCase> {};

TEST_P(ChannelMisuse, RaisesItsErrorNumber) {
    // Every case starts with channel 1 reading data.txt and channel 2 writing out.txt. Channels 3,
    // 7 and 9 are free, so the cases use them for new opens and for channels that are not open.
    channels.open_input(1, "data.txt");
    channels.open_output(2, "out.txt");
    EXPECT_EQ(error_of([&] { GetParam().operation(channels); }), GetParam().error);
}

// Error 55 comes in two ways: channel 1 opened again, and data.txt opened for output on the free
// channel 3 while channel 1 reads it under another spelling. A second input on that file is
// allowed and gives 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelMisuse,
    ::testing::Values(
        MisuseCase{"ChannelZero", [](auto& c) { c.open_input(0, "data.txt"); }, 52},
        MisuseCase{"Channel256", [](auto& c) { c.open_output(256, "x.txt"); }, 52},
        MisuseCase{"EmptyName", [](auto& c) { c.open_input(3, ""); }, 52},
        MisuseCase{"ChannelAlreadyOpen", [](auto& c) { c.open_input(1, "data.txt"); }, 55},
        MisuseCase{"OutputOnAFileOpenElsewhere", [](auto& c) { c.open_output(3, "DATA.txt"); }, 55},
        MisuseCase{"InputOnAFileOpenElsewhereIsAllowed", [](auto& c) { c.open_input(3, "data.txt"); }, 0},
        MisuseCase{"MissingFile", [](auto& c) { c.open_input(3, "none.txt"); }, 53},
        MisuseCase{"MissingDirectory", [](auto& c) { c.open_input(3, "nodir\\x.txt"); }, 76},
        MisuseCase{"MissingDirectoryForOutput", [](auto& c) { c.open_output(3, "nodir\\x.txt"); }, 76},
        MisuseCase{"DirectoryForOutput", [](auto& c) { c.open_output(3, "sub"); }, 75},
        MisuseCase{"ReadingANotOpenChannel", [](auto& c) { c.read_line(7); }, 52},
        MisuseCase{"ReadingAnOutputChannel", [](auto& c) { c.read_line(2); }, 62},
        MisuseCase{"PrintingToAnInputChannel", [](auto& c) { c.writer(1).print("x"); }, 54},
        MisuseCase{"PrintingToANotOpenChannel", [](auto& c) { c.writer(7).print("x"); }, 52},
        MisuseCase{"EndOfFileTestOnOutput", [](auto& c) { c.eof(2); }, 54},
        MisuseCase{"EndOfFileTestNotOpen", [](auto& c) { c.eof(7); }, 52},
        MisuseCase{"SizeNotOpen", [](auto& c) { c.size(7); }, 52},
        MisuseCase{"DeletingAnOpenFile", [](auto& c) { c.remove("data.txt"); }, 55},
        MisuseCase{"DeletingNothing", [](auto& c) { c.remove("*.none"); }, 53},
        MisuseCase{"ClosingANotOpenChannelDoesNothing", [](auto& c) { c.close(9); }, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChannelsTest, OpenForOutputEmptiesAnExistingFileAndKeepsItsName) {
    channels.open_output(3, "data.txt");
    channels.writer(3).print_line("new");
    channels.close(3);
    EXPECT_EQ(dir.read("Data.TXT"), "new\r\n");
    std::vector<std::string> names;
    // A second file called data.txt would show in this list. Directory order is not specified,
    // hence the sort before comparing.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Data.TXT", "sub"}));
}

TEST_F(ChannelsTest, AReadOnlyFileIsNeitherWrittenNorDeleted) {
    ::chmod(dir.file("Data.TXT").c_str(), 0444);
    EXPECT_EQ(error_of([&] { channels.open_output(3, "data.txt"); }), 75);
    // The directory stays writable and deleting a file needs no write permission on the file
    // itself, so this error has to come from a check of the file's mode.
    EXPECT_EQ(error_of([&] { channels.remove("data.txt"); }), 75);
    EXPECT_EQ(dir.read("Data.TXT"), "line one\r\nline two\r\n");
}

TEST_F(ChannelsTest, DeletionByPatternStopsAtTheFirstFileThatCannotGo) {
    dir.write("a.bak", "a");
    dir.write("b.bak", "b");
    dir.write("c.bak", "c");
    channels.open_input(4, "b.bak");
    // The matches must be taken in the order a, b, c: a.bak is gone before b.bak, open on channel
    // 4, raises 55, and c.bak is never reached.
    EXPECT_EQ(error_of([&] { channels.remove("*.bak"); }), 55);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "a.bak"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "b.bak"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "c.bak"));
}

TEST_F(ChannelsTest, CloseAllWritesOutEveryBufferAndFreesTheChannels) {
    channels.open_output(5, "one.txt");
    channels.open_output(200, "two.txt");
    channels.writer(5).print("1");
    channels.writer(200).print("2");
    channels.close_all();
    EXPECT_FALSE(channels.is_open(5));
    EXPECT_EQ(dir.read("one.txt") + dir.read("two.txt"), "12");
}

TEST_F(ChannelsTest, ReplacingAFileIsOneRenameOverIt) {
    dir.write("work.tmp", "filtered\r\n");
    // Takes host paths, so no channel and no DOS name lookup plays a part here.
    dos::replace_file(dir.file("work.tmp"), dir.file("Data.TXT"));
    EXPECT_EQ(dir.read("Data.TXT"), "filtered\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "work.tmp"));
}

}  // namespace
