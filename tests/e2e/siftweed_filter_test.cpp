// siftweed's group stage from end to end: group files, kill lists and
// history files on drive C:, the real program run with -LW (it ends after
// the group stage, so the last group's fields stay on the screen), and then
// the group files, the history files, the files left behind and the status
// fields compared.
//
// Every run is one table row: the group file and kill lists before, the
// options, and what the group file holds afterwards and what the fields show.
#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "harness.h"
#include "siftweed_filter.h"

namespace e2e {
namespace {

using namespace std::string_literals;

// ---------------------------------------------------------------------------
// Message mode: the group file COMP.DLU, listed as comp.dlu, with the global
// kill list and the group kill list comp.swl. Small results are kept
// (-ZERODLU), so that every result can be compared.

struct MessageCase {
    std::string name;
    std::string group;                 // COMP.DLU before
    Lines global;                      // siftweed.dat
    std::optional<Lines> local;        // comp.swl, when there is one
    std::vector<std::string> options;  // besides -LW -HIST -ZERODLU
    std::string result;                // COMP.DLU after
    std::string retained;
    std::string discarded;
    std::string sample;
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class SiftweedFilterMessages : public SiftweedFilter, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(SiftweedFilterMessages, Filter) {
    const MessageCase& c = GetParam();
    write("siftweed.grp", crlf({"comp.dlu"}));
    write("COMP.DLU", c.group);
    if (!c.global.empty()) write("siftweed.dat", crlf(c.global));
    if (c.local) write("comp.swl", crlf(*c.local));
    std::vector<std::string> options{"-HIST", "-ZERODLU"};
    options.insert(options.end(), c.options.begin(), c.options.end());

    const RunResult result = run_lw(options);

    EXPECT_EQ(result.status, 0);
    ASSERT_TRUE(exists("COMP.DLU"));
    EXPECT_EQ(read("COMP.DLU"), c.result);
    expect_fields(result, {{retained_field, c.retained},
                           {discarded_field, c.discarded},
                           {sample_field, c.sample},
                           {error_field, frame_block}});
    expect_no_work_files();
}

const std::string long_kill = "abcdefghijklmnopqrstuvwxyz0123456789";

// Folding changes a..z alone: each kill text matches its line only if "{"
// and "[" or bytes above 127 (the last two differ from their kill texts in
// bit 5) were folded too.
const Lines fold_only_a_to_z_lines{"\x87X", "{A", "{ABCDEFGH", "x\xE1" "bcdefghijkl", "abcdefgh\xE1" "ijk"};
const Lines fold_only_a_to_z_kills{"\x80x", "[a", "[abcdefgh", "\xC1" "BCDEFGHIJKL", "ABCDEFGH\xC1" "IJK"};

Lines with(Lines lines, const std::string& last) {
    lines.push_back(last);
    return lines;
}

// How a group file falls apart into messages, and what is written back.
INSTANTIATE_TEST_SUITE_P(SiftweedFilterMessageFormat, SiftweedFilterMessages, ::testing::Values(
    // "." ends a message, ".." and ".signature" too; " ." does not; the
    // last message needs no dot line.
    MessageCase{"DotLinesEndMessages",
                crlf({"a kill", ".", "b", "..", "c kill", ".signature", "d", ".", "e", " .", "e kill", ".", "f"}),
                {"kill"}, {}, {},
                crlf({"b", "..", "", "d", ".", "", "f", ""}), " 3", " 3", "kill"},
    MessageCase{"LastMessageWithoutDotIsTested", crlf({"a", ".", "b", "kill"}), {"kill"}, {}, {},
                crlf({"a", ".", ""}), " 1", " 1", "kill"},
    MessageCase{"LastLineWithoutLineEnd", "a\r\n.\r\nb", {}, {}, {}, crlf({"a", ".", "", "b", ""}), " 2", "", ""},
    MessageCase{"SingleDot", crlf({"."}), {}, {}, {}, crlf({".", ""}), " 1", "", ""},
    MessageCase{"EmptyLinesOnly", crlf({"", "", ""}), {}, {}, {}, crlf({"", "", "", ""}), " 1", "", ""},
    // The empty line after each message starts the next one; the final
    // empty line is a message of its own, written back as two.
    MessageCase{"FilteredAgain", crlf({"a", ".", "", "b", ".", ""}), {}, {}, {},
                crlf({"a", ".", "", "", "b", ".", "", "", ""}), " 3", "", ""},
    MessageCase{"FilteredAgainWithHit", crlf({"a", ".", "", "bb", ".", ""}), {"bb"}, {}, {},
                crlf({"a", ".", "", "", ""}), " 2", " 1", "bb"},
    // Line reading: 0 bytes skipped (also inside a kill text), a line feed
    // alone stays in the line, Ctrl-Z ends the data, a carriage return
    // alone ends a line.
    MessageCase{"ZeroBytesSkipped", "a\0b\r\n.\r\nsp\0am\r\n.\r\n"s, {"spam"}, {}, {}, crlf({"ab", ".", ""}),
                " 1", " 1", "spam"},
    MessageCase{"ZeroBytesAtTheEndAreAnEmptyLine", "a\r\n.\r\n\0\0"s, {}, {}, {}, crlf({"a", ".", "", "", ""}),
                " 2", "", ""},
    MessageCase{"LineFeedInsideLine", "one\ntwo\n\rthree\r\n.\r\n", {}, {}, {}, "one\ntwo\n\rthree\r\n.\r\n\r\n",
                " 1", "", ""},
    MessageCase{"CtrlZEndsTheData", "a\r\n.\r\n\x1A" "b spam\r\n.\r\n", {"spam"}, {}, {},
                crlf({"a", ".", ""}) + "\x1A" "b spam\r\n.\r\n", " 1", "", ""},
    MessageCase{"CarriageReturnAloneEndsLine", "a\rb\r", {}, {}, {}, crlf({"a", "b", ""}), " 1", "", ""},
    MessageCase{"LongLine", crlf({std::string(100000, 'x'), "."}), {}, {}, {},
                crlf({std::string(100000, 'x'), ".", ""}), " 1", "", ""},
    MessageCase{"KillTextFarIntoLongLine", crlf({"a", ".", std::string(99990, 'x') + "spam", "."}), {"spam"}, {},
                {}, crlf({"a", ".", ""}), " 1", " 1", "spam"}),
    case_name<MessageCase>);

// Which kill text discards a message, and what the sample field shows.
INSTANTIATE_TEST_SUITE_P(SiftweedFilterMessageKills, SiftweedFilterMessages, ::testing::Values(
    // Global kill texts come first, whatever stands first in the line.
    MessageCase{"GlobalBeforeGroup", crlf({"eggs and spam", "."}), {"zz", "spam"}, Lines{"eggs"}, {}, "", " 0",
                " 1", "spam"},
    MessageCase{"GroupListUsed", crlf({"a", ".", "eggs", "."}), {"spam"}, Lines{"zz", "eggs"}, {},
                crlf({"a", ".", ""}), " 1", " 1", "eggs"},
    // The later lines of a discarded message are not tested.
    MessageCase{"OneHitPerMessage", crlf({"spam", "eggs", "."}), {"spam"}, Lines{"eggs"}, {}, "", " 0", " 1",
                "spam"},
    MessageCase{"ShortKillTextsNeverHit", crlf({"x y", "."}), {"", "x", "x   "}, Lines{"   ", "y"}, {},
                crlf({"x y", ".", ""}), " 1", "", ""},
    MessageCase{"KillTextsAnywhereInLine", crlf({"head of it", ".", "a mid b", ".", "at the tail", ".", "keep", "."}),
                {"tail", "mid", "head"}, {}, {}, crlf({"keep", ".", ""}), " 1", " 3", "tail"},
    MessageCase{"TwoCharactersHit", crlf({"axyb", "."}), {"xy"}, {}, {}, "", " 0", " 1", "xy"},
    MessageCase{"LeadingBlankKept", crlf({"spam", ".", "a spam", "."}), {" spam"}, {}, {}, crlf({"spam", ".", ""}),
                " 1", " 1", " spam"},
    MessageCase{"CaseExact", crlf({"spam", "."}), {"SPAM"}, {}, {}, crlf({"spam", ".", ""}), " 1", "", ""},
    // The sample is the kill text as it stands in the list.
    MessageCase{"CaseFolded", crlf({"spam", "."}), {"SpAm"}, {}, {"-CASE"}, "", " 0", " 1", "SpAm"},
    MessageCase{"CaseFoldsOnlyAToZ", crlf(with(fold_only_a_to_z_lines, ".")), fold_only_a_to_z_kills, {}, {"-CASE"},
                crlf(with(with(fold_only_a_to_z_lines, "."), "")), " 1", "", ""},
    MessageCase{"SampleCutTo25", crlf({"x" + long_kill, "."}), {long_kill}, {}, {}, "", " 0", " 1",
                long_kill.substr(0, 25)},
    MessageCase{"ShorterSampleClearsPrevious", crlf({long_kill, ".", "zz", "."}), {long_kill, "zz"}, {}, {}, "",
                " 0", " 2", "zz"},
    MessageCase{"NoSample", crlf({long_kill, ".", "zz", "."}), {long_kill, "zz"}, {}, {"-SAMPLE"}, "", " 0", " 2",
                ""}),
    case_name<MessageCase>);

// ---------------------------------------------------------------------------
// Line mode: the group file NEWS.UDR, listed as News.UDR, with the group
// kill list news.swl.

struct LineCase {
    std::string name;
    Lines group;
    Lines global;
    Lines local;
    std::vector<std::string> options;  // besides -LW -HIST -ZERODLU
    std::string result;
    std::string retained;
    std::string discarded;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class SiftweedFilterLines : public SiftweedFilter, public ::testing::WithParamInterface<LineCase> {};

TEST_P(SiftweedFilterLines, Filter) {
    const LineCase& c = GetParam();
    write("siftweed.grp", crlf({"News.UDR"}));
    write("NEWS.UDR", crlf(c.group));
    write("siftweed.dat", crlf(c.global));
    write("news.swl", crlf(c.local));
    std::vector<std::string> options{"-HIST", "-ZERODLU"};
    options.insert(options.end(), c.options.begin(), c.options.end());

    const RunResult result = run_lw(options);

    EXPECT_EQ(result.status, 0);
    ASSERT_TRUE(exists("NEWS.UDR"));
    EXPECT_EQ(read("NEWS.UDR"), c.result);
    // No kill text sample is ever shown in line mode.
    expect_fields(result, {{retained_field, c.retained},
                           {discarded_field, c.discarded},
                           {sample_field, ""},
                           {error_field, frame_block}});
}

INSTANTIATE_TEST_SUITE_P(SiftweedFilterLineMode, SiftweedFilterLines, ::testing::Values(
    LineCase{"AlwaysFolded", {"SPAM here", "eggs there", "keep"}, {"spam"}, {"EGGS"}, {}, crlf({"keep"}), " 1",
             " 2"},
    LineCase{"CaseAndSampleOptionsChangeNothing", {"SPAM here", "keep"}, {"spam"}, {}, {"-CASE", "-SAMPLE"},
             crlf({"keep"}), " 1", " 1"},
    LineCase{"FoldsOnlyAToZ", fold_only_a_to_z_lines, fold_only_a_to_z_kills, {}, {}, crlf(fold_only_a_to_z_lines),
             " 5", ""},
    LineCase{"ShortKillTextsNeverHit", {"x", "y"}, {"", "x"}, {"y  "}, {}, crlf({"x", "y"}), " 2", ""},
    // Hit by three kill texts, discarded once.
    LineCase{"ManyHitsOneDiscard", {"spam eggs ham", "keep"}, {"spam"}, {"eggs", "ham"}, {}, crlf({"keep"}), " 1",
             " 1"},
    LineCase{"DotIsAnOrdinaryLine", {"a", ".", "spam", "b"}, {"spam"}, {}, {}, crlf({"a", ".", "b"}), " 3", " 1"},
    LineCase{"EmptyLinesKept", {"", "spam", "", ""}, {"spam"}, {}, {}, crlf({"", "", ""}), " 3", " 1"},
    LineCase{"NoSampleShown", {long_kill, "keep"}, {long_kill}, {}, {}, crlf({"keep"}), " 1", " 1"},
    // The retained field ends with the line counter, whatever the last line.
    LineCase{"LastLineDot", {"a", "."}, {}, {}, {}, crlf({"a", "."}), " 2", ""},
    LineCase{"LastLineMail", {"a", "MAIL> x"}, {}, {}, {}, crlf({"a", "MAIL> x"}), " 2", ""},
    LineCase{"LastLineDiscarded", {"a", "b", "spam"}, {"spam"}, {}, {}, crlf({"a", "b"}), " 2", " 1"},
    LineCase{"AllDiscarded", {"spam", "eggs"}, {"spam"}, {"eggs"}, {}, "", " 0", " 2"}),
    case_name<LineCase>);

// ---------------------------------------------------------------------------
// Hit counts and dates. Every kill text starts with a history record of 7
// hits on 01-02-1990; each history file also holds a record whose key is in
// no list, which the next save drops.

struct HitCase {
    std::string name;
    std::string group_name;  // as listed and on disk
    Lines group;
    Lines global;
    Lines local;
    std::vector<int> global_hits;  // hits gained, per kill text
    std::vector<int> local_hits;
    bool hist = false;  // -HIST: the history files stay as they are
};

void PrintTo(const HitCase& c, std::ostream* os) { *os << c.name; }

class SiftweedFilterHits : public SiftweedFilter, public ::testing::WithParamInterface<HitCase> {};

const std::string old_date = "01-02-1990";

std::string history_before(const Lines& texts) {
    std::string out;
    for (const auto& t : texts) out += history_record(t, 7, old_date);
    return out + history_record("orphan", 3, old_date);
}

std::string history_after(const Lines& texts, const std::vector<int>& hits) {
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i)
        out += history_record(texts[i], 7 + hits[i], hits[i] > 0 ? today_date_text() : old_date);
    return out;
}

TEST_P(SiftweedFilterHits, History) {
    const HitCase& c = GetParam();
    const std::string base = c.group_name.substr(0, c.group_name.size() - 4);
    write("siftweed.grp", crlf({c.group_name}));
    write(c.group_name, crlf(c.group));
    write("siftweed.dat", crlf(c.global));
    write(base + ".swl", crlf(c.local));
    write("siftweed.khf", history_before(c.global));
    write(base + ".khf", history_before(c.local));
    const Tree before = snapshot();

    const RunResult result = run_lw(c.hist ? Lines{"-ZERODLU", "-HIST"} : Lines{"-ZERODLU"});

    EXPECT_EQ(result.status, 0);
    if (c.hist) {
        Tree after = snapshot();
        after.erase(c.group_name);
        Tree expected = before;
        expected.erase(c.group_name);
        EXPECT_EQ(after, expected);
        return;
    }
    EXPECT_EQ(read("siftweed.khf"), history_after(c.global, c.global_hits));
    EXPECT_EQ(read(base + ".khf"), history_after(c.local, c.local_hits));
}

INSTANTIATE_TEST_SUITE_P(SiftweedFilterHitCounts, SiftweedFilterHits, ::testing::Values(
    // Message mode: one hit per discarded message, the first kill text in
    // list order, global before group.
    HitCase{"MessageGlobalFirst", "comp.dlu", {"eggs spam", "."}, {"spam"}, {"eggs"}, {1}, {0}},
    HitCase{"MessageFirstInListOrder", "comp.dlu", {"spam eggs", "."}, {"eggs", "spam"}, {}, {1, 0}, {}},
    HitCase{"MessageLaterLinesNotTested", "comp.dlu", {"spam", "spam", "eggs", "."}, {"spam"}, {"eggs"}, {1}, {0}},
    HitCase{"MessageGroupList", "comp.dlu", {"a", ".", "eggs", ".", "eggs", "."}, {"spam"}, {"x", "eggs"}, {0},
            {0, 2}},
    HitCase{"MessageShortTextsNeverHit", "comp.dlu", {"s t", "."}, {"", "s"}, {"t"}, {0, 0}, {0}},
    // Line mode: the first global kill text and every group kill text that
    // occurs, once per line.
    HitCase{"LineGlobalAndTwoGroup", "news.udr", {"SPAM eggs ham", "keep"}, {"spam"}, {"eggs", "HAM"}, {1}, {1, 1}},
    HitCase{"LineFirstGlobalOnly", "news.udr", {"spam eggs"}, {"eggs", "spam"}, {}, {1, 0}, {}},
    HitCase{"LineGroupTextTwiceInLine", "news.udr", {"ham and ham", "ham"}, {}, {"ham"}, {}, {2}},
    HitCase{"NoHistoryMessage", "comp.dlu", {"spam", "."}, {"spam"}, {"spam"}, {}, {}, true},
    HitCase{"NoHistoryLine", "news.udr", {"spam"}, {"spam"}, {"spam"}, {}, {}, true}),
    case_name<HitCase>);

// ---------------------------------------------------------------------------
// The group stage: which group files stay, under which name, with what, and
// the fields shown for the last group.

struct GroupCase {
    std::string name;
    Tree before;
    std::vector<std::string> options;  // besides -LW
    Tree after;
    Screen screen;
};

void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.name; }

class SiftweedFilterGroups : public SiftweedFilter, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(SiftweedFilterGroups, Run) {
    const GroupCase& c = GetParam();
    make(c.before);

    const RunResult result = run_lw(c.options);

    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(snapshot(), c.after);
    expect_fields(result, c.screen);
    expect_fields(result, {{error_field, frame_block}});
}

const std::string six_messages = crlf({"m1", ".", "m2", ".", "spam", ".", "m4", ".", "m5", ".", "m6", "."});
const std::string five_written = crlf({"m1", ".", "", "m2", ".", "", "m4", ".", "", "m5", ".", "", "m6", ".", ""});

// One group file, listed in lower case, with the global kill text "spam";
// `after` is what it holds afterwards, nothing when it is deleted.
GroupCase one_group(std::string name, const std::string& file, const std::string& before,
                    std::vector<std::string> options, std::optional<std::string> after, Screen screen) {
    std::string listed = file;
    for (char& c : listed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    Tree in{{"siftweed.grp", crlf({listed})}, {"siftweed.dat", crlf({"spam"})}, {file, before}};
    Tree out = in;
    if (after)
        out[file] = *after;
    else
        out.erase(file);
    return {std::move(name), std::move(in), std::move(options), std::move(out), std::move(screen)};
}

GroupCase comp(std::string name, const std::string& before, std::vector<std::string> options,
               std::optional<std::string> after, Screen screen) {
    return one_group(std::move(name), "COMP.DLU", before, std::move(options), std::move(after), std::move(screen));
}

GroupCase news(std::string name, const std::string& before, std::vector<std::string> options,
               std::optional<std::string> after, Screen screen) {
    return one_group(std::move(name), "NEWS.UDR", before, std::move(options), std::move(after), std::move(screen));
}

INSTANTIATE_TEST_SUITE_P(SiftweedFilterGroupStage, SiftweedFilterGroups, ::testing::Values(
    // The replaced group file keeps its name on disk.
    comp("FiveWritten", six_messages, {"-HIST"}, five_written,
         {{name_field, "comp.dlu"},
          {size_field, " " + std::to_string(six_messages.size())},
          {position_field, " " + std::to_string(six_messages.size())},
          {retained_field, " 5"},
          {discarded_field, " 1"},
          {cleaning_field, "Cleaning up."}}),
    comp("NoneWritten", crlf({"spam", ".", "spam"}), {"-HIST"}, std::nullopt,
         {{retained_field, " 0"}, {discarded_field, " 2"}, {cleaning_field, "Cleaning up."}}),
    comp("NoneWrittenKept", crlf({"spam", ".", "spam"}), {"-HIST", "-ZERODLU"}, "",
         {{retained_field, " 0"}, {cleaning_field, "Cleaning up."}}),
    // The size is printed over the last read position, " 128 ", without
    // clearing it.
    comp("TenBytesDeleted", crlf({"abcdef"}), {"-HIST"}, std::nullopt,
         {{size_field, " 8"}, {position_field, " 8 8"}, {retained_field, " 1"}, {cleaning_field, "Cleaning up."}}),
    comp("TenBytesKept", crlf({"abcdef"}), {"-HIST", "-ZERODLU"}, crlf({"abcdef", ""}), {}),
    comp("ElevenBytesStay", crlf({"abcdefg"}), {"-HIST"}, crlf({"abcdefg", ""}), {{position_field, " 9 8"}}),
    comp("EmptyFileDeleted", "", {"-HIST"}, std::nullopt,
         {{name_field, "comp.dlu"}, {size_field, " 0"}, {position_field, ""}, {retained_field, ""},
          {cleaning_field, ""}}),
    comp("EmptyFileKept", "", {"-HIST", "-ZERODLU"}, "", {{size_field, " 0"}, {cleaning_field, ""}}),
    // With history: the empty group file loads no kill list and saves no
    // history; the group before it saves an empty one (it has no kill list).
    GroupCase{"EmptyFileHasNoHistory",
              {{"siftweed.grp", crlf({"full.dlu", "comp.dlu"})}, {"FULL.DLU", crlf({"keep it", "."})},
               {"COMP.DLU", ""}, {"comp.swl", crlf({"spam"})}},
              {},
              {{"siftweed.grp", crlf({"full.dlu", "comp.dlu"})}, {"FULL.DLU", crlf({"keep it", ".", ""})},
               {"comp.swl", crlf({"spam"})}, {"full.khf", ""}, {"siftweed.khf", ""}},
              {{name_field, "comp.dlu"}, {size_field, " 0"}}},
    // Names of four characters or fewer are their own base names.
    GroupCase{"NameAbIsMessageMode",
              {{"siftweed.grp", crlf({"ab"})}, {"AB", crlf({"keep me", ".", "spam", "."})}, {"ab.swl", crlf({"spam"})}},
              {"-HIST"},
              {{"siftweed.grp", crlf({"ab"})}, {"AB", crlf({"keep me", ".", ""})}, {"ab.swl", crlf({"spam"})}},
              {{name_field, "ab"}, {retained_field, " 1"}, {discarded_field, " 1"}}},
    GroupCase{"NameUdrIsLineMode",
              {{"siftweed.grp", crlf({"udr"})}, {"UDR", crlf({"first line", "spam", "."})}, {"udr.swl", crlf({"SPAM"})}},
              {"-HIST"},
              {{"siftweed.grp", crlf({"udr"})}, {"UDR", crlf({"first line", "."})}, {"udr.swl", crlf({"SPAM"})}},
              {{name_field, "udr"}, {retained_field, " 2"}, {discarded_field, " 1"}}}),
    case_name<GroupCase>);

// ---------------------------------------------------------------------------
// The bytes from a group file's first Ctrl-Z on are no data, but the replaced
// file keeps them, unchanged, behind the filtered text; they count towards
// the 10 bytes below which the file is deleted. The screen shows what it
// shows without them: the size of the whole file, the position of the data.

const std::string ctrl_z = "\x1A";

// A last message of 1500 lines, 1000 of them spilled, ended by the Ctrl-Z;
// behind it more bytes than the spilled lines, in several buffers' worth.
const std::string spilled_last_message = repeat_lines(std::string(50, 'x') + " line ", 1, 1500);
const std::string long_rest = ctrl_z + repeat_lines("appended after the end " + std::string(40, 'y'), 1, 3000);

INSTANTIATE_TEST_SUITE_P(SiftweedFilterCtrlZRest, SiftweedFilterGroups, ::testing::Values(
    // Inside a line of a retained message: the line ends at the Ctrl-Z.
    comp("InTheMiddle", crlf({"m1", ".", "spam", "."}) + "m3 to" + ctrl_z + " be cont'd\r\n.\r\n", {"-HIST"},
         crlf({"m1", ".", "", "m3 to", ""}) + ctrl_z + " be cont'd\r\n.\r\n",
         {{size_field, " 37"}, {position_field, " 37"}, {retained_field, " 2"}, {discarded_field, " 1"},
          {cleaning_field, "Cleaning up."}}),
    news("InTheMiddleLineMode", crlf({"keep", "spam line", "and this"}) + ctrl_z + crlf({"spam appended", "x"}),
         {"-HIST"}, crlf({"keep", "and this"}) + ctrl_z + crlf({"spam appended", "x"}),
         {{size_field, " 46"}, {position_field, " 46"}, {retained_field, " 2"}, {discarded_field, " 1"}}),
    comp("LastByte", crlf({"a message line", "."}) + ctrl_z, {"-HIST"}, crlf({"a message line", ".", ""}) + ctrl_z,
         {{size_field, " 20"}, {retained_field, " 1"}}),
    comp("Several", crlf({"first message", "."}) + ctrl_z + "b\r\n" + ctrl_z + ctrl_z + "c\r\n" + ctrl_z,
         {"-HIST"}, crlf({"first message", ".", ""}) + ctrl_z + "b\r\n" + ctrl_z + ctrl_z + "c\r\n" + ctrl_z,
         {{size_field, " 28"}, {retained_field, " 1"}}),
    // The killed message ends at the Ctrl-Z; the rest of it stays.
    comp("InsideAKilledMessage", crlf({"keep me", "."}) + "buy spam\r\nmore" + ctrl_z + "rest of it\r\n.\r\n",
         {"-HIST"}, crlf({"keep me", ".", ""}) + ctrl_z + "rest of it\r\n.\r\n",
         {{retained_field, " 1"}, {discarded_field, " 1"}, {sample_field, "spam"}}),
    // Emptied by the filter: the rest alone decides whether the file stays.
    comp("EmptiedRestOfTenDeleted", crlf({"spam", "."}) + ctrl_z + "123456789", {"-HIST"}, std::nullopt,
         {{size_field, " 19"}, {retained_field, " 0"}, {discarded_field, " 1"}, {cleaning_field, "Cleaning up."}}),
    comp("EmptiedRestOfElevenStays", crlf({"spam", "."}) + ctrl_z + "1234567890", {"-HIST"}, ctrl_z + "1234567890",
         {{size_field, " 20"}, {retained_field, " 0"}, {discarded_field, " 1"}}),
    news("EmptiedLineModeRestOfElevenStays", crlf({"spam"}) + ctrl_z + "1234567890", {"-HIST"},
         ctrl_z + "1234567890", {{retained_field, " 0"}, {discarded_field, " 1"}}),
    news("TextAndRestOfTenDeleted", crlf({"abcdef"}) + ctrl_z + "x", {"-HIST"}, std::nullopt, {{retained_field, " 1"}}),
    news("TextAndRestOfElevenStay", crlf({"abcdef"}) + ctrl_z + "xy", {"-HIST"}, crlf({"abcdef"}) + ctrl_z + "xy",
         {{retained_field, " 1"}}),
    comp("NothingButTheRest", ctrl_z + crlf({"appended", "."}), {"-HIST"}, ctrl_z + crlf({"appended", "."}),
         {{size_field, " 14"}, {retained_field, " 0"}, {discarded_field, ""}}),
    comp("CtrlZAloneDeleted", ctrl_z, {"-HIST"}, std::nullopt, {{size_field, " 1"}}),
    comp("CtrlZAloneKept", ctrl_z, {"-HIST", "-ZERODLU"}, ctrl_z, {{size_field, " 1"}}),
    comp("SpilledLastMessage", crlf({"spam", "."}) + spilled_last_message + long_rest, {"-HIST"},
         spilled_last_message + "\r\n" + long_rest,
         {{size_field, " " + std::to_string(9 + spilled_last_message.size() + long_rest.size())},
          {retained_field, " 1"}, {discarded_field, " 1"}})),
    case_name<GroupCase>);

// ---------------------------------------------------------------------------
// Messages too long for the 1000-line buffer pass through the spill file in
// the work directory and reach the work file byte for byte.

TEST_F(SiftweedFilter, LongMessagesThroughTheSpillFile) {
    const std::string retained_2500 = repeat_lines("a", 1, 2499) + ".\r\n";
    const std::string discarded_at_1500 = repeat_lines("b", 1, 1499) + "b1500 spam\r\n" + repeat_lines("b", 1501, 1699) +
                                          ".\r\n";
    // Exactly 1000 lines, the last one ending in a line feed alone at the
    // end of the file.
    const std::string retained_1000 = repeat_lines("c", 1, 999) + "c1000\n";
    write("siftweed.grp", crlf({"huge.dlu"}));
    write("siftweed.dat", crlf({"spam"}));
    write("NEWS/HUGE.DLU", retained_2500 + discarded_at_1500 + retained_1000);

    const RunResult result = run_lw({"-HIST", "DIR[C:\\NEWS]"});

    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read("NEWS/HUGE.DLU"), retained_2500 + "\r\n" + retained_1000 + "\r\n\r\n");
    expect_fields(result, {{retained_field, " 2"}, {discarded_field, " 1"}, {error_field, frame_block}});
    EXPECT_EQ(names("NEWS"), std::vector<std::string>{"HUGE.DLU"});
    expect_no_work_files();
}

// Messages over many refills of the program's read buffer, with lines that
// are read in place and lines that are not (a lone CR at the end, a 0 byte,
// a line feed inside, a CR after a line feed of the line), come back byte
// for byte: each kept line with CR LF, one empty line after each message.
TEST_F(SiftweedFilter, MessagesOverManyBufferRefillsComeBackByteForByte) {
    std::string group, expected;
    int kept = 0, killed = 0;
    for (int m = 0; group.size() < 1500000; ++m) {
        const bool spam = m % 7 == 3;
        const int lines = 1 + (m * 37) % 90;
        std::string message_kept;
        for (int i = 0; i < lines; ++i) {
            std::string text = (i + 1 == lines ? "." : "") + std::string(static_cast<std::size_t>((m + i * 13) % 75), static_cast<char>('a' + (m + i) % 26));
            if (spam && i == lines / 2) text += " spam";
            std::string read = text, bytes;
            switch ((m * 5 + i) % 11) {
                case 1: bytes = text + "\r"; break;                          // a lone CR
                case 2: bytes = text + '\0' + "x\r\n"; read = text + "x"; break; // a 0 byte
                case 3: read = text + "y\nz"; bytes = read + "\r\n"; break;     // a line feed inside
                case 4: read = text + "y\n\rz"; bytes = read + "\r\n"; break;  // a CR after a line feed
                default: bytes = text + "\r\n";
            }
            group += bytes;
            message_kept += read + "\r\n";
        }
        if (spam) {
            ++killed;
        } else {
            ++kept;
            expected += message_kept + "\r\n";
        }
    }
    write("siftweed.grp", crlf({"comp.dlu"}));
    write("siftweed.dat", crlf({"spam"}));
    write("COMP.DLU", group);

    const RunResult result = run_lw({"-HIST"});

    EXPECT_EQ(result.status, 0);
    const std::string got = read("COMP.DLU");
    const auto first = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
    EXPECT_EQ(first.first - got.begin(), static_cast<std::ptrdiff_t>(expected.size()));
    EXPECT_EQ(got.size(), expected.size());
    expect_fields(result, {{retained_field, " " + std::to_string(kept)},
                           {discarded_field, " " + std::to_string(killed)},
                           {error_field, frame_block}});
    expect_no_work_files();
}

// ---------------------------------------------------------------------------
// A discarded count of six digits reaches column 40: the sample field moves
// right and leaves one blank after the count. Every message (or line) of the
// group is killed, so the count is the number of messages.

constexpr std::string_view kill_text_for_counts = "KILLME";

struct WideCountCase {
    std::string name;
    std::string group_name;  // in the group list; "udr" selects line mode
    std::string unit;        // one message or line, killed
    int count;
    std::string row_from_34;  // row 11 from the discarded field on
};

void PrintTo(const WideCountCase& c, std::ostream* os) { *os << c.name; }

class SiftweedFilterWideCount : public SiftweedFilter, public ::testing::WithParamInterface<WideCountCase> {};

TEST_P(SiftweedFilterWideCount, SampleMovesRight) {
    const WideCountCase& c = GetParam();
    write("siftweed.grp", crlf({c.group_name}));
    write("siftweed.dat", crlf({std::string(kill_text_for_counts)}));
    std::string group;
    group.reserve(c.unit.size() * static_cast<std::size_t>(c.count));
    for (int i = 0; i < c.count; ++i) group += c.unit;
    write(c.group_name, group);

    const RunResult result = run_lw({"-HIST", "-ZERODLU"});

    EXPECT_EQ(result.status, 0);
    expect_fields(result, {{Field{11, 34, 46}, c.row_from_34}, {error_field, frame_block}});
}

INSTANTIATE_TEST_SUITE_P(SiftweedFilterDiscardedCount, SiftweedFilterWideCount, ::testing::Values(
    WideCountCase{"FiveDigitsKeepColumn40", "comp.dlu", ".KILLME\r\n", 99999, " 99999KILLME"},
    WideCountCase{"SixDigitsMoveTheSample", "comp.dlu", ".KILLME\r\n", 100000, " 100000 KILLME"},
    WideCountCase{"LineModeBlanksAfterTheCount", "news.udr", "KILLME\r\n", 100000, " 100000"}),
    case_name<WideCountCase>);

}  // namespace
}  // namespace e2e
