// The held message: its lines as the work file takes them (each text with
// CR LF), whatever bytes they were read with, and its bytes exactly as read
// for the killed store, only while every one of them is held: not once its
// first lines went to the spill file, not for a killed message without a
// store or past the store's limit. The next message starts afresh.
#include "filter/held_message.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

// A line as reading gives it: its text, and its bytes with their line end.
struct ReadLine {
    std::string text;
    std::string bytes;
};
ReadLine crlf(const std::string& text) { return {text, text + "\r\n"}; }
ReadLine lone_cr(const std::string& text) { return {text, text + "\r"}; }
ReadLine unended(const std::string& text) { return {text, text}; }
ReadLine with_zero(const std::string& left, const std::string& right) {
    return {left + right, left + std::string(1, '\0') + right + "\r\n"};
}

dos::Line line_of(const ReadLine& l) {
    return {l.text, l.bytes, 0, l.bytes == l.text + "\r\n"};
}

struct HeldCase {
    const char* name;
    std::vector<ReadLine> lines;
    std::size_t killed_from;  // lines from this index on come after the kill (lines.size(): kept)
    std::size_t spill_after;  // the held lines go to the spill file after this many (0: never)
    std::size_t store_limit;  // bytes of a killed message held for the store
    std::string written;      // the work file's text (a kept message): spill file, then the rest
    std::optional<std::string> whole;  // the bytes the store is given
};

std::ostream& operator<<(std::ostream& os, const HeldCase& c) { return os << c.name; }

class HeldMessages : public ::testing::TestWithParam<HeldCase> {
protected:
    // What `held` writes, through an output channel to a file.
    std::string written_by(const siftweed::HeldMessage& held, const std::string& name) {
        const std::string path = dir_.file(name);
        dos::OutputChannel out(dos::host::NewFile::create(path), dos::host::Durability::scratch);
        held.write_to(out);
        out.close();
        return dir_.read(name);
    }
    testutil::TempDir dir_;
};

TEST_P(HeldMessages, WrittenFormAndBytesAsRead) {
    const HeldCase& c = GetParam();
    siftweed::HeldMessage held;
    held.hold_killed_up_to(c.store_limit);
    std::string spilled;
    // A message before, ended, so that this one starts afresh.
    held.add(line_of(crlf("before")));
    held.end_message();
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
        if (i < c.killed_from)
            held.add(line_of(c.lines[i]));
        else
            held.add_killed(line_of(c.lines[i]));
        if (c.spill_after != 0 && i + 1 == c.spill_after) {
            spilled = written_by(held, "spill");
            held.spilled();
        }
    }
    held.end_message();
    if (c.killed_from == c.lines.size()) {
        EXPECT_EQ(spilled + written_by(held, "work"), c.written);
    }
    EXPECT_EQ(held.whole_bytes(), c.whole);
}

const std::string zero_line = std::string("z\0ero\r\n", 7);

INSTANTIATE_TEST_SUITE_P(
    Lines, HeldMessages,
    ::testing::Values(
        HeldCase{"KeptAllCrLf", {crlf("a"), crlf("bc"), crlf(".")}, 3, 0, 0, "a\r\nbc\r\n.\r\n",
                 std::string("a\r\nbc\r\n.\r\n")},
        HeldCase{"KeptOddLines", {crlf("a"), lone_cr("b"), with_zero("z", "ero"), crlf(""), unended("end")}, 5, 0, 0,
                 "a\r\nb\r\nzero\r\n\r\nend\r\n", "a\r\nb\r" + zero_line + "\r\nend"},
        HeldCase{"KeptOddLineFirst", {lone_cr("x"), crlf("y")}, 2, 0, 0, "x\r\ny\r\n", std::string("x\ry\r\n")},
        HeldCase{"KeptSpilled", {crlf("a"), lone_cr("b"), crlf("c"), lone_cr("d")}, 4, 2, 0, "a\r\nb\r\nc\r\nd\r\n",
                 std::nullopt},
        HeldCase{"KilledWithStore", {crlf("a"), lone_cr("b"), crlf("spam"), with_zero("z", "ero"), crlf(".")}, 2, 0,
                 1000, "", "a\r\nb\rspam\r\n" + zero_line + ".\r\n"},
        HeldCase{"KilledByTheFirstLine", {crlf("spam"), crlf(".")}, 0, 0, 1000, "", std::string("spam\r\n.\r\n")},
        HeldCase{"KilledWithoutStore", {crlf("a"), crlf("spam"), crlf(".")}, 1, 0, 0, "", std::nullopt},
        HeldCase{"KilledUpToTheLimit", {crlf("a"), crlf("spam"), crlf(".")}, 1, 0, 12, "",
                 std::string("a\r\nspam\r\n.\r\n")},
        HeldCase{"KilledPastTheLimit", {crlf("a"), crlf("spam"), crlf("..")}, 1, 0, 12, "", std::nullopt},
        HeldCase{"KilledAfterASpill", {crlf("a"), crlf("b"), crlf("spam")}, 2, 1, 1000, "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A message after one that was spilled or dropped is held whole again.
TEST(HeldMessage, TheNextMessageIsHeldWholeAgain) {
    siftweed::HeldMessage held;
    held.add(line_of(crlf("a")));
    held.spilled();
    held.add_killed(line_of(crlf("spam")));
    held.end_message();
    EXPECT_EQ(held.whole_bytes(), std::nullopt);
    held.add(line_of(lone_cr("b")));
    held.end_message();
    EXPECT_EQ(held.whole_bytes(), std::optional<std::string>("b\r"));
    EXPECT_EQ(held.lines(), 1u);
    EXPECT_EQ(held.line_bytes(), 1u);
}

// For a work file that goes nowhere the lines are counted as written (each
// its text and CR LF), and no message is held for the store.
TEST(HeldMessage, CountedOnlyForAFileThatGoesNowhere) {
    testutil::TempDir dir;
    siftweed::HeldMessage held;
    held.hold_killed_up_to(1000);
    held.count_only();
    for (const ReadLine& l : {crlf("a"), lone_cr("bc"), with_zero("z", "ero"), unended("end")}) held.add(line_of(l));
    held.end_message();
    EXPECT_EQ(held.whole_bytes(), std::nullopt);
    dos::OutputChannel out(dos::host::NewFile::nowhere(dir.file("work")), dos::host::Durability::scratch);
    held.write_to(out);
    EXPECT_EQ(out.bytes_printed(), static_cast<std::int64_t>(std::string("a\r\nbc\r\nzero\r\nend\r\n").size()));
    held.add_killed(line_of(crlf("spam")));
    held.end_message();
    EXPECT_EQ(held.whole_bytes(), std::nullopt);
}

}  // namespace
