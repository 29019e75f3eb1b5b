// Line reading, the end-of-file test, block counts and printing to files.
#include "dos/text_channel.h"

#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errors/error.h"
#include "raised.h"
#include "temp_dir.h"

namespace {

using dos::InputChannel;
using dos::OutputChannel;

// Pins down how an input channel splits a file's bytes into lines, where it takes the data to end
// and what it counts on the way, and how an output channel lays out text and replaces a file. The
// reading tests write their bytes to a temporary directory, open them through this helper and read
// until the end test says stop. Many inputs are sized from the channel's buffer size, so that a
// line end or a Ctrl-Z falls beside a buffer boundary. The printing tests mostly read the file
// back after the close, because the name keeps its old content until then.
std::unique_ptr<InputChannel> open_bytes(const testutil::TempDir& dir, const std::string& bytes) {
    dir.write("in.txt", bytes);
    const std::string path = dir.file("in.txt");
    return std::make_unique<InputChannel>(::open(path.c_str(), O_RDONLY), path);
}

// Asks for the end before each read, since a read at the end of the data raises an error. The
// lines are kept as strings of their own, so later reads cannot change them.
std::vector<std::string> all_lines(InputChannel& in) {
    std::vector<std::string> lines;
    while (!in.at_end()) lines.emplace_back(in.read_line());
    return lines;
}

struct LineCase {
    const char* name;
    std::string bytes;
    // The text of each line, without its line end and without bytes of value 0.
    std::vector<std::string> lines;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LineReading : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineReading, DeliversTheLinesAndEndsAtTheEndOfTheData) {
    testutil::TempDir dir;
    auto in = open_bytes(dir, GetParam().bytes);
    EXPECT_EQ(all_lines(*in), GetParam().lines);
    // Asking again after the last line must still give the end.
    EXPECT_TRUE(in->at_end());
}

// A carriage return ends a line unless a line feed of the same line stands right before it, and a
// line feed right behind that carriage return belongs to the line end. So "a\n\rb\r\n" is one
// line, while in "a\r\0\nb" the 0 byte parts the pair and the line feed opens the next line. Texts
// holding 0 bytes are given with a length, because a plain literal would stop at the first one.
// "\x1A" and "def" are separate literals, because d, e and f would be read on as hex digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineReading,
    ::testing::Values(
        LineCase{"CrLfThenLastLineWithoutEnd", "abc\r\ndef", {"abc", "def"}},
        LineCase{"LoneLineFeedStaysInTheLine", "abc\ndef\r\n", {"abc\ndef"}},
        LineCase{"LoneCarriageReturnEndsTheLine", "abc\rdef\r\n", {"abc", "def"}},
        LineCase{"LineFeedCarriageReturnStaysInside", "a\n\rb\r\n", {"a\n\rb"}},
        LineCase{"LongerThan255Bytes", std::string(300, 'x') + "\r\n", {std::string(300, 'x')}},
        LineCase{"CtrlZEndsTheData", "abc\r\n\x1A" "def\r\n", {"abc"}},
        LineCase{"ZeroBytesAreSkipped", std::string("a\0b\r\n\0c", 7), {"ab", "c"}},
        LineCase{"ZeroBytesAloneFormOneEmptyLine", std::string("x\r\n\0\0", 5), {"x", ""}},
        LineCase{"ExtraLineFeedIsALineOfItsOwn", "abc\r\n\n", {"abc", "\n"}},
        LineCase{"EndsWithLoneCarriageReturn", "abc\r", {"abc"}},
        LineCase{"CarriageReturnThenZeroKeepsTheLineFeedForTheNextLine", std::string("a\r\0\nb\r\n", 7),
                 {"a", "\nb"}},
        LineCase{"EmptyLines", "\r\n\r\n", {"", ""}},
        LineCase{"EmptyFile", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineReadingLimits, ReadingAtTheEndRaises62) {
    testutil::TempDir dir;
    auto in = open_bytes(dir, "abc\r\n");
    // Takes the only line, so that the next read starts at the end of the data.
    in->read_line();
    EXPECT_EQ(testutil::error_raised_by([&] { in->read_line(); }), dos::err::input_past_end);
}

TEST(LineReadingLimits, LinesAcrossBufferRefillsArriveWhole) {
    testutil::TempDir dir;
    // A line far longer than the buffer, and line ends placed on the refill
    // boundary: the carriage return as the buffer's last byte.
    const std::string huge(3 * dos::channel_buffer_size + 17, 'q');
    const std::string first(dos::channel_buffer_size - 1 - huge.size() % dos::channel_buffer_size, 'a');
    std::string bytes = huge + "\r\n" + first + "\r\nnext\r\n";
    auto in = open_bytes(dir, bytes);
    EXPECT_EQ(all_lines(*in), (std::vector<std::string>{huge, first, "next"}));
    // Line ends count as consumed too, so after the last line the count is the size of the file.
    EXPECT_EQ(in->consumed(), static_cast<std::int64_t>(bytes.size()));
}

TEST(LineReadingLimits, BoundaryBetweenCarriageReturnAndLineFeed) {
    testutil::TempDir dir;
    for (std::size_t shift : {0u, 1u, 2u}) {
        // With shift 0 the carriage return is the first byte of the second buffer-sized stretch;
        // with 1 it is the last byte of the first and its line feed opens the second; with 2 the
        // pair just fits into the first.
        const std::string a(dos::channel_buffer_size - shift, 'a');
        auto in = open_bytes(dir, a + "\r\nb\r\n");
        EXPECT_EQ(all_lines(*in), (std::vector<std::string>{a, "b"})) << shift;
    }
}

// Line ends at every place of a 64-byte block and over several refills,
// lines whose carriage return follows a line feed of theirs, lone carriage
// returns, bytes of value 0, and carriage returns behind the Ctrl-Z that
// ends the data: each line's text, its bytes as read, where they begin, and
// the bytes consumed.
TEST(LineReadingLimits, LineEndsAtEveryPlaceOfABlockAndOverRefills) {
    testutil::TempDir dir;
    std::string bytes;
    std::vector<std::string> lines, whole;
    for (std::size_t i = 0; bytes.size() < 3 * dos::channel_buffer_size + 1000; ++i) {
        // Lengths run from 0 to 130 and start over, so the line ends drift across the places of a
        // 64-byte block.
        std::string line(i % 131, static_cast<char>('a' + i % 26));
        if (i % 17 == 3 && line.size() > 2) line[1] = '\n';  // a line feed inside
        // The carriage return follows a line feed of the line, so it does not end the line and is
        // expected in its text.
        if (i % 29 == 5) line += "\n\r";                    // a carriage return that stays in the line
        const std::string end = i % 23 == 7 ? "\r" : "\r\n";
        std::string as_read = line + end;
        // The 0 byte goes only into the bytes as read; the expected text was complete before.
        if (i % 37 == 11) as_read.insert(line.size() / 2, 1, '\0');  // left out of the text
        lines.push_back(line);
        whole.push_back(as_read);
        bytes += as_read;
    }
    // Taken before the Ctrl-Z is added: the count of consumed bytes must stop here, in front of
    // it.
    const std::size_t data = bytes.size();
    bytes += "\x1A\r\r\nrest\r\n";
    auto in = open_bytes(dir, bytes);
    std::size_t consumed = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_FALSE(in->at_end()) << i;
        const dos::Line line = in->next_line();
        ASSERT_EQ(line.text, lines[i]) << i;
        ASSERT_EQ(line.bytes, whole[i]) << i;
        ASSERT_EQ(line.first_byte, static_cast<std::int64_t>(consumed)) << i;
        // True only where the file holds exactly the text and then both end bytes. A lone carriage
        // return or a 0 byte left out of the text makes it false.
        ASSERT_EQ(line.text_then_crlf, whole[i] == lines[i] + "\r\n") << i;
        consumed += whole[i].size();
        ASSERT_EQ(in->consumed(), static_cast<std::int64_t>(consumed)) << i;
    }
    EXPECT_TRUE(in->at_end());
    EXPECT_EQ(in->consumed(), static_cast<std::int64_t>(data));
}

// What a line's bytes are where reading it was hard: gathered over a refill
// of the buffer, holding bytes of value 0 (left out of its text, kept in
// its bytes), ended by the end of the data, a carriage return after a line
// feed of the line.
struct LineBytesCase {
    const char* name;
    std::string file;
    std::vector<std::string> texts;
    // Line ends and 0 bytes included, so joined together these give the whole data up to a Ctrl-Z.
    std::vector<std::string> bytes;
};

void PrintTo(const LineBytesCase& c, std::ostream* os) { *os << c.name; }

class LineBytes : public ::testing::TestWithParam<LineBytesCase> {};

TEST_P(LineBytes, AreTheBytesAsRead) {
    const LineBytesCase& c = GetParam();
    testutil::TempDir dir;
    auto in = open_bytes(dir, c.file);
    std::vector<std::string> texts, bytes;
    std::int64_t at = 0;
    while (!in->at_end()) {
        const dos::Line line = in->next_line();
        // Each line must begin where the one before it ended, so no byte is lost or counted twice
        // between lines.
        EXPECT_EQ(line.first_byte, at);
        at = line.end_byte();
        texts.emplace_back(line.text);
        bytes.emplace_back(line.bytes);
    }
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(bytes, c.bytes);
    EXPECT_EQ(in->consumed(), at);
}

// Longer than the buffer by 100 bytes, so a line of it cannot lie in one filling.
const std::string long_text(dos::channel_buffer_size + 100, 'x');
const std::string zeros(200, '\0');

// In the first case the text is only "x", but its bytes are 200 zeros, the x and two end bytes, so
// the next line begins at 203. In the last case "b" has no line end of its own: the Ctrl-Z ends it
// and belongs to neither its text nor its bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineBytes,
    ::testing::Values(
        LineBytesCase{"ZeroBytes", zeros + "x\r\ny", {"x", "y"}, {zeros + "x\r\n", "y"}},
        LineBytesCase{"ZeroByteAndLoneCr", std::string("a\0b\rc", 5), {"ab", "c"}, {std::string("a\0b\r", 4), "c"}},
        LineBytesCase{"CrAfterLfStays", "a\n\rb\r\n", {"a\n\rb"}, {"a\n\rb\r\n"}},
        LineBytesCase{"OverARefill", "a\r\n" + long_text + "\r\nb", {"a", long_text, "b"},
                      {"a\r\n", long_text + "\r\n", "b"}},
        LineBytesCase{"OverARefillWithAZeroByte", long_text + std::string(1, '\0') + "y\r",
                      {long_text + "y"}, {long_text + std::string(1, '\0') + "y\r"}},
        LineBytesCase{"EndedByTheCtrlZ", "a\r\nb\x1A\r\n", {"a", "b"}, {"a\r\n", "b"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EndOfFileTest, LooksAheadWithoutConsuming) {
    testutil::TempDir dir;
    auto in = open_bytes(dir, "a\r\nb");
    EXPECT_FALSE(in->at_end());
    // The end test may have to look at the file's bytes to answer, but what it looked at must not
    // count as read.
    EXPECT_EQ(in->consumed(), 0);
}

TEST(RawChunks, CopyTheDataByteForByte) {
    testutil::TempDir dir;
    std::string bytes;
    for (int i = 0; i < 200000; ++i) bytes.push_back(static_cast<char>('a' + i % 26));
    // A pair and a line feed on its own at the end show that chunks pass line ends on untouched.
    bytes += "\r\n\n";
    auto in = open_bytes(dir, bytes);
    std::string copy;
    // An empty chunk marks the end, so the loop needs no end test of its own.
    for (auto c = in->read_chunk(); !c.empty(); c = in->read_chunk()) copy += c;
    EXPECT_EQ(copy, bytes);
}

// The bytes behind the data: from the first Ctrl-Z to the physical end,
// wherever the Ctrl-Z falls against the buffer's refills.
struct RestCase {
    const char* name;
    std::size_t data_bytes;  // lines of data before the rest
    // Begins with the first Ctrl-Z itself; empty when the file has none.
    std::string rest;
};

void PrintTo(const RestCase& c, std::ostream* os) { *os << c.name; }

class RestReading : public ::testing::TestWithParam<RestCase> {};

std::string data_of(std::size_t n) {
    std::string data(n, 'd');
    // Every hundredth byte becomes a line feed with a carriage return before it: 300 bytes are
    // three lines of 98 letters. Bytes after the last full hundred form a line without an end.
    for (std::size_t i = 99; i < n; i += 100) data[i - 1] = '\r', data[i] = '\n';
    return data;
}

TEST_P(RestReading, GivesTheBytesFromTheFirstCtrlZOnAfterTheData) {
    const RestCase& c = GetParam();
    testutil::TempDir dir;
    const std::string data = data_of(c.data_bytes);
    auto in = open_bytes(dir, data + c.rest);
    std::string lines;
    while (!in->at_end()) lines += std::string(in->read_line()) + "\r\n";
    // Reading lines stops in front of the Ctrl-Z, which is where the rest has to begin.
    EXPECT_EQ(in->consumed(), static_cast<std::int64_t>(c.data_bytes));
    std::string rest;
    for (auto chunk = in->read_rest_chunk(); !chunk.empty(); chunk = in->read_rest_chunk()) rest += chunk;
    EXPECT_EQ(rest, c.rest);
    // Reading the rest leaves the state of the data alone: the end test still holds, a further
    // call gives an empty chunk again, and the consumed count still covers the data only.
    EXPECT_TRUE(in->at_end());
    EXPECT_TRUE(in->read_rest_chunk().empty());
    EXPECT_EQ(in->consumed(), static_cast<std::int64_t>(c.data_bytes));
}

// Line ends and a second Ctrl-Z inside the rest are plain bytes and must not cut it short; its
// length forces it over several chunks.
const std::string big_rest = "\x1A" + data_of(3 * dos::channel_buffer_size + 17) + "\x1A" "end";

// Data one byte shorter than the buffer makes the Ctrl-Z the last byte of the first buffer; data
// of exactly the buffer size makes it the first byte of the second.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestReading,
    ::testing::Values(RestCase{"NoCtrlZ", 300, ""},
                      RestCase{"CtrlZFirst", 0, "\x1A" "after"},
                      RestCase{"CtrlZLast", 300, "\x1A"},
                      RestCase{"SeveralCtrlZ", 300, "\x1A" "a\x1A\x1A" "b\r\n\x1A"},
                      RestCase{"CtrlZEndsTheFirstBuffer", dos::channel_buffer_size - 1, "\x1A" "next buffer"},
                      RestCase{"CtrlZStartsTheSecondBuffer", dos::channel_buffer_size, "\x1A" "second"},
                      RestCase{"RestOverManyBuffers", 1000, big_rest},
                      RestCase{"DataOverManyBuffersThenRest", 3 * dos::channel_buffer_size + 5, big_rest}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- output

class Printing : public ::testing::Test {
protected:
    // Hands the channel a new file for the path. Whatever stood under that name stays readable
    // until the channel is closed.
    std::unique_ptr<OutputChannel> create() {
        const std::string path = dir.file("out.txt");
        return std::make_unique<OutputChannel>(dos::host::NewFile::create(path), dos::host::Durability::synced);
    }
    // A member of the fixture, so it outlives the channels, which are locals of the test bodies.
    testutil::TempDir dir;
};

// The number with its sign position is padded to the zone's 14 bytes; the date adds 10 and the
// line end 2, which makes 26.
TEST_F(Printing, CountAndDateRecordIs26Bytes) {
    auto out = create();
    out->print_number(dos::Single(3));
    out->zone_step();
    out->print("03-05-2026");
    out->line_end();
    out->close();
    EXPECT_EQ(dir.read("out.txt"), " 3            03-05-2026\r\n");
    EXPECT_EQ(dir.read("out.txt").size(), 26u);
}

// After 14 bytes the output already stands at the start of a zone, and the step still goes on to
// the next one at 28 instead of staying put.
TEST_F(Printing, ZoneStepAfterFourteenBytesMovesAWholeZone) {
    auto out = create();
    out->print("12345678901234");
    out->zone_step();
    out->print("x");
    out->close();
    EXPECT_EQ(dir.read("out.txt"), "12345678901234" + std::string(14, ' ') + "x");
}

TEST_F(Printing, OutputColumnCountsPrintableBytesSinceTheLastCarriageReturnInEightBits) {
    auto out = create();
    out->print("ab\r\ncd\t");
    // Only c and d count: the carriage return set the column to 0, and the line feed and the tab
    // are not printable.
    EXPECT_EQ(out->column(), 2);
    out->print(std::string(300, 'x'));
    // The column wraps at 256, so 2 and 300 more bytes give 46.
    EXPECT_EQ(out->column(), (302) % 256);
    out->print("x\ry\r\n");
    EXPECT_EQ(out->column(), 0);
    out->print("ab\rabc\rd\x01");
    EXPECT_EQ(out->column(), 1);
    // Printing nothing must leave the column as it was.
    out->print("");
    EXPECT_EQ(out->column(), 1);
}

TEST_F(Printing, SizeIncludesEverythingPrinted) {
    auto out = create();
    out->print(std::string(300, 'y'));
    // Asked before the close, so bytes not yet in the file have to be counted as well.
    EXPECT_EQ(out->size(), 300);
}

// A line of nothing but 0 bytes comes out of the reading as an empty line
// that points nowhere; printed, it is its line end alone.
TEST_F(Printing, AnEmptyLineOfZeroBytesPrintsItsLineEndAlone) {
    auto in = open_bytes(dir, std::string(3, '\0') + "\r\nx\r\n");
    auto out = create();
    // print_line adds the line end and print does not, hence the single pair in front of the x.
    out->print_line(in->read_line());
    out->print(in->read_line());
    out->close();
    EXPECT_EQ(dir.read("out.txt"), "\r\nx");
}

TEST_F(Printing, LinesLongerThanTheBufferAreWrittenWhole) {
    auto out = create();
    // More than five buffers long, between two short lines, so that a wrong order of buffered and
    // long text would show.
    const std::string line(5 * dos::channel_buffer_size + 3, 'z');
    out->print_line("a");
    out->print_line(line);
    out->print_line("b");
    out->close();
    EXPECT_EQ(dir.read("out.txt"), "a\r\n" + line + "\r\nb\r\n");
}

// A file size limit of a few bytes makes the host refuse the write as a full
// disk would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // Going over the limit sends this signal, which by default ends the process. Ignored, it
        // lets the write fail with an error that the channel can report.
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit small = old_;
        // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the
        // soft one again without special rights.
        small.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        // Put back only after the limit is lifted, so that no write can meet the small limit with
        // the default action in force.
        std::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

TEST_F(Printing, AFullDiskRaises61AtTheCloseAndTheNameKeepsItsOldText) {
    dir.write("out.txt", "old text");
    auto out = create();
    out->print("data that does not fit");
    {
        // Set after the 22 bytes were printed and held for the close alone, since the limit
        // applies to the whole process. Four bytes are too few for the text, so the close has to
        // fail.
        FileSizeLimit limit(4);
        EXPECT_EQ(testutil::error_raised_by([&] { out->close(); }), dos::err::disk_full);
    }
    EXPECT_EQ(dir.read("out.txt"), "old text");
    // One entry means that the failed close left no unfinished file beside the old one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(Printing, NothingReachesTheNameBeforeTheClose) {
    dir.write("out.txt", "old text");
    auto out = create();
    // More than three buffers of text, and still the name must show none of it.
    out->print(std::string(3 * dos::channel_buffer_size, 'n'));
    EXPECT_EQ(dir.read("out.txt"), "old text");
    // Destroying the channel without a close gives the new text up: the old file stays and nothing
    // else remains in the directory.
    out.reset();
    EXPECT_EQ(dir.read("out.txt"), "old text");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// Line feeds that no carriage return stands before are counted as the data
// is read (up to a Ctrl-Z), also where a refill falls between the two.
struct LoneLineFeedCase {
    const char* name;
    std::string bytes;
    std::int64_t lone;
};

void PrintTo(const LoneLineFeedCase& c, std::ostream* os) { *os << c.name; }

class LoneLineFeeds : public ::testing::TestWithParam<LoneLineFeedCase> {};

TEST_P(LoneLineFeeds, AreCountedAsTheDataIsRead) {
    testutil::TempDir dir;
    auto in = open_bytes(dir, GetParam().bytes);
    // Read only for its effect on the count; the lines themselves are not looked at.
    all_lines(*in);
    EXPECT_EQ(in->lone_line_feeds(), GetParam().lone);
}

// In "a\r\nb\nc\r\n\n" the line feed after b and the very last one are lone, the latter because a
// line feed and not a carriage return stands before it. With 63 letters in front, the carriage
// return is the last byte of a 64-byte block and its line feed the first of the next, yet they
// still count as a pair. The last two cases repeat this at the buffer's size: a pair split there
// counts 0, a line feed after a letter counts 1.
INSTANTIATE_TEST_SUITE_P(
    Counts, LoneLineFeeds,
    ::testing::Values(
        LoneLineFeedCase{"CarriageReturnLineFeedOnly", "a\r\nb\r\n", 0},
        LoneLineFeedCase{"UnixLineEnds", "a\nb\nc\n", 3},
        LoneLineFeedCase{"Mixed", "a\r\nb\nc\r\n\n", 2},
        LoneLineFeedCase{"FirstByte", "\nabc", 1},
        LoneLineFeedCase{"AfterCtrlZNotData", "a\n\x1a\n\n", 1},
        LoneLineFeedCase{"PairAcrossAMarkedBlock", std::string(63, 'x') + "\r\n" + std::string(63, 'y') + "\n", 1},
        LoneLineFeedCase{"PairAcrossARefill", std::string(dos::channel_buffer_size - 1, 'x') + "\r\n", 0},
        LoneLineFeedCase{"LoneAtARefill", std::string(dos::channel_buffer_size, 'x') + "\n", 1}),
    [](const ::testing::TestParamInfo<LoneLineFeedCase>& info) { return std::string(info.param.name); });

}  // namespace
