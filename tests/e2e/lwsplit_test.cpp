// lwsplit from end to end: a message file on drive C:, the real program run
// on it, and then the whole drive (every file byte for byte, every name
// exactly as on disk), the screen dump and the exit status compared.
//
// Every run is one table row: the drive before, the command line, and the
// drive, the screen and the status after.
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

using namespace std::string_literals;

// A drive's contents: relative path ("MAIL/MSGS.001") to the file's bytes,
// or to `dir` for a directory.
const std::string& dir = dir_marker;

// A screen row that must be the fatal error report of a run that ends with
// an error being handled.
const std::string fatal_report = "<fatal error report>";
const std::regex fatal_report_row("No RESUME in line 0 of module LWSPLIT  at address [0-9A-F]{4}:[0-9A-F]{4}");

struct Case {
    std::string name;
    Tree before;
    std::vector<std::string> args;
    std::string cwd;  // working directory below the drive root
    int status;
    std::vector<std::string> screen;  // the rows of the dump
    Tree after;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string case_name(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

const std::string two_messages = crlf({"a", ".", "b", "."});
const std::string first_message = crlf({"a", "."});
const std::string second_message = crlf({"b", "."});

// A normal run on "MSGS.TXT" typed as "msgs.txt": no progress lines, and
// the parts beside the message file.
Case split(std::string name, const std::string& message_file, Tree parts) {
    parts["MSGS.TXT"] = message_file;
    return {std::move(name), {{"MSGS.TXT", message_file}}, {"msgs.txt"}, "", 0, {}, std::move(parts)};
}

class LwsplitTest : public TempDrive, public ::testing::WithParamInterface<Case> {
protected:
};

void expect_screen(const std::vector<std::string>& expected, const std::string& dump) {
    const auto rows = dump_rows(dump);
    ASSERT_EQ(rows.size(), expected.size()) << "screen dump:\n" << dump;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (expected[i] == fatal_report)
            EXPECT_TRUE(std::regex_match(rows[i], fatal_report_row)) << "row " << i + 1 << ": " << rows[i];
        else
            EXPECT_EQ(rows[i], expected[i]) << "row " << i + 1;
    }
}

TEST_P(LwsplitTest, Run) {
    const Case& c = GetParam();
    make(c.before);
    RunOptions options;
    options.cwd = c.cwd;
    const RunResult result = lwsplit(c.args, options);
    EXPECT_EQ(result.status, c.status);
    expect_screen(c.screen, result.screen);
    EXPECT_EQ(snapshot(), c.after);
}

// What the part files hold: every line of the message file unchanged, up to
// and including each separator line, with CR LF line ends.
INSTANTIATE_TEST_SUITE_P(LwsplitParts, LwsplitTest, ::testing::Values(
    split("TwoMessages", two_messages, {{"MSGS.001", first_message}, {"MSGS.002", second_message}}),
    split("TextAfterLastSeparatorIsLost", crlf({"a", ".", "b"}), {{"MSGS.001", first_message}}),
    split("EmptyFile", "", {}),
    split("NoSeparator", crlf({"a", "b"}), {}),
    split("LinesKeptWhole",
          crlf({"Hello, world", "  \t\"quoted, text\"  ", "\t tab first", "\xDB\xDC\xDF", "."}),
          {{"MSGS.001", crlf({"Hello, world", "  \t\"quoted, text\"  ", "\t tab first", "\xDB\xDC\xDF", "."})}}),
    split("EmptyLinesKept", crlf({"", "a", "", "."}), {{"MSGS.001", crlf({"", "a", "", "."})}}),
    split("BlanksAroundTheDot", crlf({"a", "  .  ", "b", "."}),
          {{"MSGS.001", crlf({"a", "  .  "})}, {"MSGS.002", second_message}}),
    // Only blanks are trimmed: a tab, a comma or quotes make it text.
    split("NearSeparatorsAreText", crlf({"\t.", ".\t", ".,", "\".\"", ". .", ".."}), {}),
    split("CtrlZAfterLastLineEnd", first_message + "\x1A", {{"MSGS.001", first_message}}),
    split("NothingAfterCtrlZ", first_message + "\x1A" + second_message, {{"MSGS.001", first_message}}),
    split("CtrlZEndsTheLine", "a\r\n.\x1A\r\nb\r\n.\r\n", {{"MSGS.001", first_message}}),
    split("LineFeedInsideLine", "one\ntwo\r\n.\r\n", {{"MSGS.001", "one\ntwo\r\n.\r\n"}}),
    split("LineFeedEndsNoLine", "a\n.\n", {}),
    split("CarriageReturnAloneEndsLine", "a\r.\r", {{"MSGS.001", first_message}}),
    split("LastLineWithoutLineEnd", "a\r\n.", {{"MSGS.001", first_message}}),
    split("ZeroBytesDropped", "a\0b\r\n\0.\r\n"s, {{"MSGS.001", crlf({"ab", "."})}}),
    split("BlanksAfterLastLineEnd", first_message + "   ", {{"MSGS.001", first_message}}),
    split("LongLine", crlf({std::string(40000, 'x'), "."}), {{"MSGS.001", crlf({std::string(40000, 'x'), "."})}})),
    case_name);

// Where the part files go and what they are called.
INSTANTIATE_TEST_SUITE_P(LwsplitNames, LwsplitTest, ::testing::Values(
    Case{"NameWithDirectory", {{"MAIL/MSGS.TXT", two_messages}}, {"mail\\msgs.txt"}, "", 0, {},
         {{"MAIL", dir}, {"MAIL/MSGS.TXT", two_messages},
          {"MAIL/MSGS.001", first_message}, {"MAIL/MSGS.002", second_message}}},
    Case{"NameWithDriveAndDirectory", {{"MAIL/MSGS.TXT", two_messages}}, {"C:\\MAIL\\MSGS.TXT"}, "", 0, {},
         {{"MAIL", dir}, {"MAIL/MSGS.TXT", two_messages},
          {"MAIL/MSGS.001", first_message}, {"MAIL/MSGS.002", second_message}}},
    Case{"NameWithSlash", {{"mail/msgs.txt", two_messages}}, {"mail/msgs.txt"}, "", 0, {},
         {{"mail", dir}, {"mail/msgs.txt", two_messages},
          {"mail/MSGS.001", first_message}, {"mail/MSGS.002", second_message}}},
    Case{"NameFromDriveRoot", {{"MAIL/MSGS.TXT", two_messages}, {"WORK", dir}}, {"\\mail\\msgs.txt"}, "WORK", 0, {},
         {{"MAIL", dir}, {"WORK", dir}, {"MAIL/MSGS.TXT", two_messages},
          {"MAIL/MSGS.001", first_message}, {"MAIL/MSGS.002", second_message}}},
    Case{"NameInWorkingDirectory", {{"MAIL/MSGS.TXT", two_messages}}, {"msgs.txt"}, "MAIL", 0, {},
         {{"MAIL", dir}, {"MAIL/MSGS.TXT", two_messages},
          {"MAIL/MSGS.001", first_message}, {"MAIL/MSGS.002", second_message}}},
    // The stem ends at the first "." of the whole name.
    Case{"DotInDirectoryName", {{"MAIL.BOX/MSGS.TXT", two_messages}}, {"mail.box\\msgs.txt"}, "", 0, {},
         {{"MAIL.BOX", dir}, {"MAIL.BOX/MSGS.TXT", two_messages},
          {"MAIL.001", first_message}, {"MAIL.002", second_message}}},
    // Old parts are emptied under their own names; the one opened last goes.
    Case{"OldPartsReplaced",
         {{"MSGS.TXT", two_messages}, {"msgs.001", "old"}, {"msgs.003", "old"}, {"MSGS.004", "old"}},
         {"msgs.txt"}, "", 0, {},
         {{"MSGS.TXT", two_messages}, {"msgs.001", first_message}, {"MSGS.002", second_message},
          {"MSGS.004", "old"}}}),
    case_name);

// The progress lines appear only with "lwsplit.out" in the working directory.
INSTANTIATE_TEST_SUITE_P(LwsplitProgress, LwsplitTest, ::testing::Values(
    Case{"TwoMessages", {{"msgs.txt", two_messages}, {"lwsplit.out", ""}}, {"msgs.txt"}, "", 0,
         {"Reading MSGS.TXT...", "MSGS.001 created.", "MSGS.002 created."},
         {{"msgs.txt", two_messages}, {"lwsplit.out", ""},
          {"MSGS.001", first_message}, {"MSGS.002", second_message}}},
    Case{"ProbeInCapitals", {{"MSGS.TXT", first_message}, {"LWSPLIT.OUT", "x"}}, {"  msgs.txt"}, "", 0,
         {"Reading MSGS.TXT...", "MSGS.001 created."},
         {{"MSGS.TXT", first_message}, {"LWSPLIT.OUT", "x"}, {"MSGS.001", first_message}}},
    Case{"NoSeparator", {{"MSGS.TXT", crlf({"a"})}, {"lwsplit.out", ""}}, {"msgs.txt"}, "", 0,
         {"Reading MSGS.TXT..."},
         {{"MSGS.TXT", crlf({"a"})}, {"lwsplit.out", ""}}},
    Case{"NameWithDirectory", {{"MAIL/MSGS.TXT", first_message}, {"lwsplit.out", ""}}, {"mail\\msgs.txt"}, "", 0,
         {"Reading MAIL\\MSGS.TXT...", "MAIL\\MSGS.001 created."},
         {{"MAIL", dir}, {"MAIL/MSGS.TXT", first_message}, {"MAIL/MSGS.001", first_message},
          {"lwsplit.out", ""}}},
    Case{"ProbeElsewhere", {{"MAIL/MSGS.TXT", first_message}, {"MAIL/lwsplit.out", ""}}, {"mail\\msgs.txt"}, "", 0,
         {},
         {{"MAIL", dir}, {"MAIL/MSGS.TXT", first_message}, {"MAIL/MSGS.001", first_message},
          {"MAIL/lwsplit.out", ""}}}),
    case_name);

// Failures end with the fatal error report after a line end at the cursor,
// status 1, and the part files as far as they were written.
INSTANTIATE_TEST_SUITE_P(LwsplitFailures, LwsplitTest, ::testing::Values(
    Case{"EmptyCommandTail", {}, {}, "", 1, {"", fatal_report}, {}},
    Case{"BlankCommandTail", {{"lwsplit.out", ""}}, {"   "}, "", 1, {"", fatal_report}, {{"lwsplit.out", ""}}},
    // The first part, created before the message file is read, is dropped.
    Case{"MissingMessageFile", {{"lwsplit.out", ""}}, {"nofile.txt"}, "", 1, {"", fatal_report},
         {{"lwsplit.out", ""}}},
    // An old file under the first part's name keeps what it held.
    Case{"MissingMessageFileBesideAnOldPart", {{"NOFILE.001", "old"}}, {"nofile.txt"}, "", 1, {"", fatal_report},
         {{"NOFILE.001", "old"}}},
    Case{"MissingDirectory", {}, {"nodir\\msgs.txt"}, "", 1, {"", fatal_report}, {}},
    Case{"NameWithoutDot", {{"MSGS", two_messages}, {"lwsplit.out", ""}}, {"msgs"}, "", 1,
         {"Reading MSGS...", "", fatal_report},
         {{"MSGS", two_messages}, {"lwsplit.out", ""}}},
    // The first part's name is the message file's own: it stays untouched.
    Case{"MessageFileIsFirstPart", {{"MSGS.001", two_messages}}, {"msgs.001"}, "", 1, {"", fatal_report},
         {{"MSGS.001", two_messages}}},
    Case{"FirstPartCannotBeCreated", {{"MSGS.TXT", two_messages}, {"MSGS.001", dir}}, {"msgs.txt"}, "", 1,
         {"", fatal_report},
         {{"MSGS.TXT", two_messages}, {"MSGS.001", dir}}},
    Case{"LaterPartCannotBeCreated",
         {{"MSGS.TXT", crlf({"a", ".", "b", ".", "c", "."})}, {"msgs.002", dir}, {"lwsplit.out", ""}},
         {"msgs.txt"}, "", 1,
         {"Reading MSGS.TXT...", "MSGS.001 created.", "", fatal_report},
         {{"MSGS.TXT", crlf({"a", ".", "b", ".", "c", "."})}, {"msgs.002", dir}, {"lwsplit.out", ""},
          {"MSGS.001", first_message}}}),
    case_name);

// Without a file name, and with "--help" alone: the screen as the rules
// have it, and a usage line on standard error (for "--help": on standard
// output, status 0).
using LwsplitUsage = TempDrive;

TEST_F(LwsplitUsage, WithoutAFileNameOnStandardError) {
    const RunResult result = lwsplit({});
    EXPECT_EQ(result.status, 1);
    expect_screen({"", fatal_report}, result.screen);
    EXPECT_EQ(result.errors.rfind("usage: lwsplit MESSAGE-FILE", 0), 0u) << result.errors;
    EXPECT_EQ(snapshot(), Tree{});
}

TEST_F(LwsplitUsage, HelpOnStandardOutputWithStatus0) {
    const RunResult result = lwsplit({"--help"});
    EXPECT_EQ(result.status, 0);
    const auto rows = dump_rows(result.screen);
    ASSERT_GE(rows.size(), 3u) << result.screen;
    EXPECT_TRUE(std::regex_match(rows[1], fatal_report_row)) << result.screen;
    EXPECT_EQ(rows.back().rfind("usage: lwsplit MESSAGE-FILE", 0), 0u) << result.screen;
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(snapshot(), Tree{});
}

// A message file that cannot be opened: the screen as the rules have it,
// and standard error names the file, its host path and the host's reason,
// then the usage ("-h" is a file name too).
TEST_F(LwsplitUsage, AMessageFileThatIsNotThereIsNamedOnStandardError) {
    for (const std::string name : {"nosuch.txt", "-h"}) {
        const RunResult result = lwsplit({name});
        EXPECT_EQ(result.status, 1);
        expect_screen({"", fatal_report}, result.screen);
        EXPECT_EQ(result.errors, "lwsplit: the message file " + name + " (" + (path("") / name).string() +
                                     ") cannot be opened: File not found (error 53: No such file or directory)\n"
                                     "usage: lwsplit MESSAGE-FILE  (splits it at its \".\" lines into numbered "
                                     "parts: MSGS.TXT into MSGS.001, MSGS.002, ...)\n");
        EXPECT_EQ(snapshot(), Tree{});
    }
}

using LwsplitLarge = TempDrive;

// From part 1000 on, the extension is "." and all the digits.
TEST_F(LwsplitLarge, ThousandParts) {
    std::string messages;
    for (int i = 1; i <= 1000; ++i) messages += crlf({"message " + std::to_string(i), "."});
    write("MSGS.TXT", messages);

    const RunResult result = lwsplit({"msgs.txt"});

    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.screen, "");
    EXPECT_EQ(names().size(), 1001u);
    EXPECT_EQ(read("MSGS.001"), crlf({"message 1", "."}));
    EXPECT_EQ(read("MSGS.999"), crlf({"message 999", "."}));
    EXPECT_EQ(read("MSGS.1000"), crlf({"message 1000", "."}));
    EXPECT_FALSE(exists("MSGS.1001"));
}

}  // namespace
}  // namespace e2e
