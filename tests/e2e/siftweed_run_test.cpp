// siftweed from end to end: a drive C: in a temporary directory, the real
// program run on it with keys on standard input, and then the files left on
// the drive, the screen dump and the exit status compared.
//
// Most runs are one table row: the drive before, the command line, and the
// whole drive after (every file byte for byte, every name as on disk), with
// the screen where it matters. The hand-back to the reader has its own table:
// a READER.EXE script records how it was started.
#include <algorithm>
#include <cctype>
#include <ctime>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "filter/run_options.h"
#include "harness.h"

namespace e2e {
namespace {

// ---------------------------------------------------------------------------
// Screens

// The code page 437 blocks as the dump shows them.
const std::string full_block = "\u2588";   // 0xDB
const std::string lower_half = "\u2584";   // 0xDC
const std::string upper_half = "\u2580";   // 0xDF

// An expected screen: 25 rows of 80 cells, dumped the way the program dumps
// its own (trailing blanks of a row and trailing empty rows left out).
class Screen {
public:
    Screen() : rows_(25, std::u32string(80, U' ')) {}

    Screen& put(int row, int column, std::string_view text) {
        const std::u32string cells = decode_utf8(text);
        for (std::size_t i = 0; i < cells.size(); ++i) rows_.at(row - 1).at(column - 1 + i) = cells[i];
        return *this;
    }

    std::vector<std::string> dump() const {
        std::vector<std::string> out;
        for (const auto& row : rows_) {
            const auto end = row.find_last_not_of(U' ');
            out.push_back(utf8(end == std::u32string::npos ? U"" : row.substr(0, end + 1)));
        }
        while (!out.empty() && out.back().empty()) out.pop_back();
        return out;
    }

private:
    std::vector<std::u32string> rows_;
};

// The status screen as the group stage draws it, with its fields empty.
Screen status_screen() {
    Screen s;
    for (int column = 1; column <= 80; ++column) s.put(1, column, upper_half).put(23, column, lower_half);
    for (int row = 1; row <= 23; ++row) s.put(row, 1, full_block).put(row, 80, full_block);
    s.put(3, 30, "SIFTWEED 7.2")
        .put(5, 31, "Read file name:")
        .put(7, 16, "Input file size:")
        .put(9, 10, "Read at byte position:")
        .put(10, 13, "Messages  retained:")
        .put(11, 13, "Messages discarded:");
    return s;
}

// The finish banner over the status screen, waiting for its key.
Screen banner_screen() {
    Screen s = status_screen();
    for (int column = 2; column <= 79; ++column) s.put(21, column, upper_half);
    s.put(22, 5, "SiftWeed has finished processing.").put(22, 40, "Press any key to enter Loftwing.");
    return s;
}

// The screen after the key: "Returning to Loftwing..." and, when a step of
// the hand-back failed, its error number at row 22, column 1.
std::vector<std::string> returning(const std::string& error_number = "") {
    Screen s;
    s.put(1, 1, "Returning to Loftwing...");
    if (!error_number.empty()) s.put(22, 1, " " + error_number + " ");
    return s.dump();
}

// Compares the dump row by row and names the first column that differs.
void expect_screen(const std::vector<std::string>& expected, const std::string& dump) {
    const auto rows = dump_rows(dump);
    EXPECT_EQ(rows.size(), expected.size()) << "screen dump:\n" << dump;
    for (std::size_t i = 0; i < std::min(rows.size(), expected.size()); ++i) {
        if (rows[i] == expected[i]) continue;
        const std::u32string got = decode_utf8(rows[i]);
        const std::u32string want = decode_utf8(expected[i]);
        std::size_t column = 0;
        while (column < got.size() && column < want.size() && got[column] == want[column]) ++column;
        ADD_FAILURE() << "row " << i + 1 << " differs from column " << column + 1 << "\n  expected: \""
                      << expected[i] << "\"\n    actual: \"" << rows[i] << "\"";
    }
}

// The text at a row and column of the dump, as many code points as `expected` has.
struct Spot {
    int row;
    int column;
    std::string text;
};

void expect_spot(const Spot& spot, const RunResult& result) {
    const std::u32string row = decode_utf8(result.row(spot.row));
    const std::u32string want = decode_utf8(spot.text);
    const std::size_t from = static_cast<std::size_t>(spot.column - 1);
    const std::u32string got = from < row.size() ? row.substr(from, want.size()) : U"";
    EXPECT_EQ(utf8(got), spot.text) << "at row " << spot.row << ", column " << spot.column
                                      << "; the row is \"" << result.row(spot.row) << "\"";
}

// ---------------------------------------------------------------------------
// Files

// A drive's contents: relative path to the file's bytes, or `dir`.
const std::string& dir = dir_marker;

Tree with(Tree tree, const Tree& more) {
    for (const auto& [name, bytes] : more) tree[name] = bytes;
    return tree;
}

Tree without(Tree tree, std::initializer_list<std::string> names) {
    for (const auto& name : names) tree.erase(name);
    return tree;
}


const std::string d1 = "01-02-1999";
const std::string d2 = "12-31-2003";

// A group file of two messages, the first of which "SPAM" hits, and what
// the filter writes back with and without that hit.
const std::string group_text = crlf({"Buy SPAM now", ".", "hello world", "."});
const std::string filtered = crlf({"hello world", ".", ""});
const std::string unfiltered = crlf({"Buy SPAM now", ".", "", "hello world", ".", ""});
const std::string spam = crlf({"SPAM"});

// ---------------------------------------------------------------------------
// Runs that end under -LW or at the help text: the drive before and after.

struct DriveCase {
    std::string name;
    Tree before;
    std::vector<std::string> args;
    Tree after;
    std::string cwd = "";
    std::optional<std::vector<std::string>> screen = std::nullopt;
    std::vector<Spot> spots = {};
    int status = 0;
};

void PrintTo(const DriveCase& c, std::ostream* os) { *os << c.name; }

template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

class SiftweedRunDrive : public TempDrive, public ::testing::WithParamInterface<DriveCase> {
protected:
};

TEST_P(SiftweedRunDrive, Run) {
    const DriveCase& c = GetParam();
    make(c.before);
    RunOptions options;
    options.cwd = c.cwd;
    const RunResult result = siftweed(c.args, options);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(snapshot(), c.after);
    if (c.screen) expect_screen(*c.screen, result.screen);
    for (const auto& spot : c.spots) expect_spot(spot, result);
}

// A drive on which any run that is not the help text changes something.
const Tree busy_drive = {
    {"kill-.grp", crlf({"old.dlu"})}, {"old.dlu", group_text},
    {"siftweed.grp", crlf({"g.dlu"})}, {"g.dlu", group_text},
    {"siftweed.dat", spam}, {"siftweed.khf", history_record("SPAM", 3, d1)},
};

// The help text as the program holds it, one row a line.
std::vector<std::string> help_screen() { return {std::begin(siftweed::help_text), std::end(siftweed::help_text)}; }

// "HELP" anywhere in the upper-cased tail prints the help text and nothing
// else takes place.
INSTANTIATE_TEST_SUITE_P(SiftweedRunHelp, SiftweedRunDrive, ::testing::Values(
    DriveCase{"Help", busy_drive, {"help"}, busy_drive, "", help_screen()},
    DriveCase{"MixedCase", busy_drive, {"Help"}, busy_drive, "", help_screen()},
    DriveCase{"WithHyphen", busy_drive, {"-help"}, busy_drive, "", help_screen()},
    DriveCase{"AmongOptions", busy_drive, {"-lw", "-HIST", "help"}, busy_drive, "", help_screen()},
    DriveCase{"InsideWorkDirectory", busy_drive, {"DIR[C:\\HELPDESK]"}, busy_drive, "", help_screen()}),
    case_name<DriveCase>);

// Options are found by a plain search of the upper-cased tail: -HIST shows
// in the history files, -CASE in the message that "spam" hits.
const Tree option_drive = {{"siftweed.grp", crlf({"g.dlu"})}, {"siftweed.dat", crlf({"spam"})}, {"g.dlu", group_text}};

INSTANTIATE_TEST_SUITE_P(SiftweedRunOptions, SiftweedRunDrive, ::testing::Values(
    DriveCase{"NoHistNoCase", option_drive, {"-lw"},
              with(option_drive, {{"g.dlu", unfiltered}, {"siftweed.khf", history_record("spam", 0, today_date_text())}, {"g.khf", ""}})},
    DriveCase{"LowerCase", option_drive, {"-hist", "-case", "-lw"}, with(option_drive, {{"g.dlu", filtered}})},
    DriveCase{"NoSeparators", option_drive, {"-HIST-CASE-LW"}, with(option_drive, {{"g.dlu", filtered}})},
    DriveCase{"HistoryMeansHist", option_drive, {"-HISTORY", "-lw"}, with(option_drive, {{"g.dlu", unfiltered}})},
    DriveCase{"CaseAlone", option_drive, {"-Casex", "-lw"},
              with(option_drive, {{"g.dlu", filtered}, {"siftweed.khf", history_record("spam", 1, today_date_text())}, {"g.khf", ""}})}),
    case_name<DriveCase>);

// The work directory in front of the group file's name. The run starts in
// WORK, where the lists are; the same group file lies in WORK, in the drive
// root, in NEWS and in NEWS-LW, and only the one in the work directory is
// filtered.
DriveCase work_dir_case(std::string name, std::vector<std::string> args, const std::string& work_dir) {
    const Tree before = {
        {"WORK/siftweed.grp", crlf({"g.dlu"})}, {"WORK/siftweed.dat", spam},
        {"WORK/g.dlu", group_text}, {"g.dlu", group_text},
        {"NEWS/g.dlu", group_text}, {"NEWS-LW/g.dlu", group_text},
    };
    Tree after = with(before, {{"WORK/siftweed.khf", history_record("SPAM", 1, today_date_text())}, {"WORK/g.khf", ""}});
    after[work_dir.empty() ? "g.dlu" : work_dir + "/g.dlu"] = filtered;
    after["WORK"] = after["NEWS"] = after["NEWS-LW"] = dir;
    return {std::move(name), before, std::move(args), after, "WORK"};
}

// A "DIR[" without a "]" after it: the run ends before its first stage with
// the 5 of the failed slicing still shown, status 1, every file as it was.
DriveCase malformed_dir_case(std::string name, std::vector<std::string> args) {
    DriveCase c = work_dir_case(std::move(name), std::move(args), "");
    c.after = c.before;
    c.after["WORK"] = c.after["NEWS"] = c.after["NEWS-LW"] = dir;
    std::vector<std::string> screen(22);
    screen[0] = "Initializing...";
    screen[21] = " 5";
    c.screen = screen;
    c.status = 1;
    return c;
}

INSTANTIATE_TEST_SUITE_P(SiftweedRunWorkDirectory, SiftweedRunDrive, ::testing::Values(
    work_dir_case("None", {"-lw"}, "WORK"),
    work_dir_case("LowerCase", {"DIR[c:\\news]", "-lw"}, "NEWS"),
    work_dir_case("TrailingBackslash", {"DIR[C:\\NEWS\\]", "-lw"}, "NEWS"),
    work_dir_case("LeadingBlank", {"DIR[ C:\\NEWS]", "-lw"}, "NEWS"),
    work_dir_case("SecondDirIgnored", {"DIR[C:\\NEWS]", "DIR[C:\\WORK]", "-lw"}, "NEWS"),
    work_dir_case("OptionInPath", {"DIR[C:\\NEWS-LW]"}, "NEWS-LW"),
    work_dir_case("Empty", {"DIR[]", "-lw"}, ""),
    malformed_dir_case("NoClosingBracket", {"DIR[C:\\NEWS", "-lw"}),
    malformed_dir_case("BracketInFront", {"X]DIR[C:\\NEWS]", "-lw"}),
    malformed_dir_case("BracketAtStart", {"]DIR[C:\\NEWS]", "-lw"}),
    malformed_dir_case("BackslashBracketInFront", {"\\]DIR[C:\\NEWS]", "-lw"})),
    case_name<DriveCase>);

// "kill-.grp": every line names files to delete in the work directory.
Tree deletion_drive(const std::string& list) {
    return {{"kill-.grp", list}, {"a.bak", "a"}, {"B.BAK", "b"}, {"keep.dlu", "k"}, {"old.dlu", "o"},
            {"NEWS", dir}, {"NEWS/old.dlu", "n"}};
}

const std::vector<std::string> no_history = {"-lw", "-hist"};

DriveCase deletion_case(std::string name, const std::string& list, std::initializer_list<std::string> deleted,
                        std::vector<std::string> extra_args = {}) {
    std::vector<std::string> args = no_history;
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    return {std::move(name), deletion_drive(list), std::move(args), without(deletion_drive(list), deleted), "",
            status_screen().dump()};
}

INSTANTIATE_TEST_SUITE_P(SiftweedRunUnwantedGroups, SiftweedRunDrive, ::testing::Values(
    deletion_case("PatternThenLastLine", crlf({"*.bak", "old.dlu"}), {"a.bak", "B.BAK", "old.dlu"}),
    deletion_case("OneLine", crlf({"OLD.DLU"}), {"old.dlu"}),
    deletion_case("LastLineWithoutLineEnd", "*.bak\r\nold.dlu", {"a.bak", "B.BAK", "old.dlu"}),
    deletion_case("MissingNameIsSilent", crlf({"nothere.dlu", "old.dlu"}), {"old.dlu"}),
    deletion_case("BlankLinesDeleteNothing", crlf({"", "old.dlu", ""}), {"old.dlu"}),
    deletion_case("LeadingBlanks", crlf({"  keep.dlu"}), {"keep.dlu"}),
    deletion_case("InWorkDirectory", crlf({"old.dlu"}), {"NEWS/old.dlu"}, {"DIR[C:\\NEWS]"}),
    deletion_case("KillgrpDeletesNothing", crlf({"*.bak", "old.dlu"}), {}, {"-killgrp"})),
    case_name<DriveCase>);

// A wildcard entry of either list never stands for one of the program's
// own files, in any letter case; a plain entry that names one is used as
// written. Filtering would change each own file here (the kill list and
// "lwsplit.out" would be emptied and deleted, "Kill.Chn" would gain an empty
// line), so a file that stays as it was has been left alone.
Tree own_files_drive(const std::string& unwanted_list, const std::string& group_list) {
    return {{"kill-.grp", unwanted_list}, {"siftweed.grp", group_list}, {"SIFTWEED.DAT", spam},
            {"siftweed.khf", history_record("SPAM", 3, d1)}, {"siftweed.rbo", crlf({"C:\\LW"})},
            {"Kill.Chn", crlf({"NEWS", "GROUPS"})}, {"lw.chn", crlf({"NEWS", "GROUPS"})}, {"lwsplit.out", ""},
            {"comp.swl", spam}, {"Other.SWL", spam}, {"COMP.KHF", history_record("SPAM", 1, d2)},
            {"comp.dlu", group_text}, {"junk.bak", group_text}};
}

DriveCase own_files_case(std::string name, const std::string& unwanted_list, const std::string& group_list,
                         const Tree& changed, std::initializer_list<std::string> deleted,
                         std::vector<std::string> extra_args = {}) {
    std::vector<std::string> args = no_history;
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    const Tree before = own_files_drive(unwanted_list, group_list);
    return {std::move(name), before, std::move(args), without(with(before, changed), deleted)};
}

DriveCase with_status(DriveCase c, int status) {
    c.status = status;
    return c;
}

INSTANTIATE_TEST_SUITE_P(SiftweedRunOwnFiles, SiftweedRunDrive, ::testing::Values(
    own_files_case("StarInBothLists", crlf({"*"}), crlf({"*"}), {}, {"comp.dlu", "junk.bak"}),
    // The group list names comp.dlu, deleted before: passed over, status 2.
    with_status(own_files_case("StarDeletesOnlyGroupFiles", crlf({"*.*"}), crlf({"comp.dlu"}), {}, {"comp.dlu", "junk.bak"}), 2),
    own_files_case("StarFiltersOnlyGroupFiles", crlf({"*"}), crlf({"*"}),
                   {{"comp.dlu", filtered}, {"junk.bak", filtered}}, {}, {"-killgrp"}),
    own_files_case("QuestionMarksToo", crlf({"????.???"}), crlf({"*"}), {}, {"comp.dlu", "junk.bak"}),
    own_files_case("PlainEntriesAsWritten", crlf({"LW.CHN"}), crlf({"kill.chn"}),
                   {{"Kill.Chn", crlf({"NEWS", "GROUPS", ""})}}, {"lw.chn"})),
    case_name<DriveCase>);

// "siftweed.grp": plain and wildcard entries. The last group filtered is
// the one whose name the status screen shows at the end.
DriveCase group_list_case(std::string name, const std::string& list, const Tree& groups,
                          const std::vector<std::string>& filtered_names, std::string last,
                          std::vector<std::string> extra_args = {}) {
    Tree before = with(groups, {{"siftweed.grp", list}, {"siftweed.dat", spam}});
    Tree after = before;
    for (const auto& n : filtered_names) after[n] = filtered;
    std::vector<std::string> args = no_history;
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    // The name field ends with the name: a blank follows it.
    return {std::move(name), before, std::move(args), after, "", std::nullopt, {{5, 48, last + " "}}};
}

INSTANTIATE_TEST_SUITE_P(SiftweedRunGroupList, SiftweedRunDrive, ::testing::Values(
    group_list_case("EntryTrimmedAndLowerCased", crlf({"  Comp-Lan.DLU  "}), {{"COMP-LAN.DLU", group_text}},
                    {"COMP-LAN.DLU"}, "comp-lan.dlu"),
    // Byte order of the names on disk: C.DLU, a.dlu, b.dlu.
    group_list_case("WildcardInByteOrder", crlf({"*.dlu"}),
                    {{"a.dlu", group_text}, {"C.DLU", group_text}, {"b.dlu", group_text}, {"x.txt", group_text}},
                    {"a.dlu", "C.DLU", "b.dlu"}, "b.dlu"),
    group_list_case("WildcardThenPlainEntry", crlf({"*.dlu", "x.txt"}),
                    {{"a.dlu", group_text}, {"x.txt", group_text}}, {"a.dlu", "x.txt"}, "x.txt"),
    group_list_case("WildcardMatchingNothing", crlf({"a.dlu", "*.zzz", "b.dlu"}),
                    {{"a.dlu", group_text}, {"b.dlu", group_text}}, {"a.dlu", "b.dlu"}, "b.dlu"),
    group_list_case("LastPlainEntry", crlf({"a.dlu", "b.dlu"}),
                    {{"a.dlu", group_text}, {"b.dlu", group_text}}, {"a.dlu", "b.dlu"}, "b.dlu"),
    group_list_case("LastEntryWithoutLineEnd", "a.dlu\r\nb.dlu",
                    {{"a.dlu", group_text}, {"b.dlu", group_text}}, {"a.dlu", "b.dlu"}, "b.dlu"),
    group_list_case("BlankEntriesSkipped", crlf({"", "a.dlu", "   ", ""}), {{"a.dlu", group_text}}, {"a.dlu"},
                    "a.dlu"),
    group_list_case("WildcardInWorkDirectory", crlf({"*.dlu"}),
                    {{"a.dlu", group_text}, {"NEWS", dir}, {"NEWS/b.dlu", group_text}}, {"NEWS/b.dlu"}, "b.dlu",
                    {"DIR[C:\\NEWS]"})),
    case_name<DriveCase>);

// A record written out byte for byte; its count line is 26 bytes: sign
// position, digit, blank, 11 blanks up to column 15, the date, CR LF.
const std::string worked_record = "*MAKE MONEY FAST*\r\n" " 3 " "           " "01-02-1999" "\r\n";

// The history files after a run: one record per kill text, in list order.
DriveCase history_case(std::string name, const std::string& kill_list, std::optional<std::string> history,
                       const std::string& history_after, Tree more_before = {}, Tree more_after = {},
                       std::vector<std::string> args = {"-lw"}) {
    Tree before = with(more_before, {{"siftweed.dat", kill_list}});
    if (history) before["siftweed.khf"] = *history;
    Tree after = with(with(before, more_after), {{"siftweed.khf", history_after}});
    return {std::move(name), before, std::move(args), after};
}

INSTANTIATE_TEST_SUITE_P(SiftweedRunHistory, SiftweedRunDrive, ::testing::Values(
    history_case("RecordFormat", crlf({"*MAKE MONEY FAST*"}), worked_record, worked_record),
    history_case("NewTextCountsFromToday", crlf({"fresh text"}), std::nullopt, history_record("fresh text", 0, today_date_text())),
    history_case("StaleKeyDropped", crlf({"kept"}), history_record("gone", 5, d1) + history_record("kept", 4, d2),
                 history_record("kept", 4, d2)),
    history_case("LeadingBlanksCount", crlf({" lead", "lead"}), history_record("lead", 5, d1) + history_record(" lead", 6, d2),
                 history_record(" lead", 6, d2) + history_record("lead", 5, d1)),
    history_case("LeadingBlankIsAnotherText", crlf({" lone"}), history_record("lone", 5, d1), history_record(" lone", 0, today_date_text())),
    history_case("TrailingBlanksDoNotCount", crlf({"trail   "}), history_record("trail  ", 5, d1), history_record("trail", 5, d1)),
    history_case("BlankKillLine", crlf({"", "x1"}), std::nullopt, history_record("", 0, today_date_text()) + history_record("x1", 0, today_date_text())),
    history_case("RepeatedText", crlf({"dup", "dup"}), history_record("dup", 1, d1) + history_record("dup", 2, d2),
                 history_record("dup", 2, d2) + history_record("dup", 0, today_date_text())),
    history_case("RepeatedRecord", crlf({"key"}), history_record("key", 1, d1) + history_record("key", 2, d2), history_record("key", 2, d2)),
    history_case("KeyLineWithoutCountLine", crlf({"one", "two"}), history_record("one", 5, d1) + "two\r\n",
                 history_record("one", 5, d1) + history_record("two", 0, today_date_text())),
    history_case("CountLineWithoutDate", crlf({"one", "two"}), history_record("one", 5, d1) + "two\r\n 4\r\n",
                 history_record("one", 5, d1) + history_record("two", 4, "")),
    history_case("EmptyKillList", "", history_record("x", 1, d1), ""),
    // A hit counts once and dates from today; a group without G.SWL gets
    // an empty history, by its lower-case base name.
    history_case("HitCounted", spam, history_record("SPAM", 3, d1), history_record("SPAM", 4, today_date_text()),
                 {{"siftweed.grp", crlf({"G.DLU"})}, {"G.DLU", group_text}}, {{"G.DLU", filtered}, {"g.khf", ""}}),
    history_case("GroupHistory", "", std::nullopt, "",
                 {{"siftweed.grp", crlf({"g.dlu"})}, {"g.dlu", group_text}, {"g.swl", crlf({"SPAM", "unused"})},
                  {"g.khf", history_record("SPAM", 1, d1) + history_record("stale", 9, d2) + history_record("unused", 2, d2)}},
                 {{"g.dlu", filtered}, {"g.khf", history_record("SPAM", 2, today_date_text()) + history_record("unused", 2, d2)}})),
    case_name<DriveCase>);

// -HIST: no history file is read, created or changed.
const Tree hist_off_drive = {
    {"siftweed.grp", crlf({"g.dlu"})}, {"g.dlu", group_text}, {"siftweed.dat", spam},
    {"siftweed.khf", history_record("other", 1, d1)}, {"g.swl", crlf({"nothing"})},
};
INSTANTIATE_TEST_SUITE_P(SiftweedRunHistoryOff, SiftweedRunDrive, ::testing::Values(
    DriveCase{"NothingReadOrWritten", hist_off_drive, no_history,
              with(hist_off_drive, {{"g.dlu", filtered}})}),
    case_name<DriveCase>);

// The status screen at the end of a -LW run.
INSTANTIATE_TEST_SUITE_P(SiftweedRunStatusScreen, SiftweedRunDrive, ::testing::Values(
    DriveCase{"EmptyGroupList", {}, no_history, {}, "", status_screen().dump()},
    // A group file that cannot be opened shows only its name; the drawing
    // for it cleared what the group before showed.
    DriveCase{"GroupFileMissing", {{"siftweed.grp", crlf({"a.dlu", "missing.dlu"})}, {"a.dlu", group_text}},
              no_history, {{"siftweed.grp", crlf({"a.dlu", "missing.dlu"})}, {"a.dlu", unfiltered}}, "",
              status_screen().put(5, 48, "missing.dlu").dump(), {}, 2}),
    case_name<DriveCase>);

// ---------------------------------------------------------------------------
// The finish stage and the hand-back to the reader. Every run starts in WORK,
// where "siftweed.rbo" and "kill.chn" are; READER.EXE scripts record how they
// were started.

struct Reader {
    std::string program;  // the file started, relative to the drive root
    std::string cwd;      // its working directory ("" is the drive root)
    std::vector<std::string> args;
};

const std::vector<std::string> chain_lines = {"  first, \"line\"  ", "second"};

struct HandBack {
    std::string name;
    std::vector<std::string> args = {" -hist"};
    std::string keys = "x";
    std::optional<std::string> rbo = crlf({"C:\\LW"});
    std::optional<std::string> chain = crlf(chain_lines);
    std::vector<std::string> readers = {"LW/READER.EXE", "WORK/READER.EXE"};
    bool drive_d = false;  // drive D: is the directory DDRIVE
    std::vector<std::string> screen = returning();
    std::string lw_chn = "LW/lw.chn";  // "" when none is written
    std::string lw_chn_text = crlf(chain_lines);
    std::optional<Reader> reader = Reader{"LW/READER.EXE", "LW", {" -hist"}};
};

void PrintTo(const HandBack& c, std::ostream* os) { *os << c.name; }

class FinishDrive : public TempDrive {
protected:
    void SetUp() override {
        TempDrive::SetUp();
        fs::create_directories(path("WORK"));
        fs::create_directories(path("LW"));
    }

    // A reader that writes its own path, its working directory and its
    // arguments, one a line, into "reader.log" in the drive root.
    void install_reader(const std::string& relative, bool executable = true) const {
        write(relative, "#!/bin/sh\n{ printf '%s\\n' \"$0\"; pwd -P; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" +
                            path("reader.log").string() + "'\n");
        if (executable) fs::permissions(path(relative), fs::perms::owner_exec, fs::perm_options::add);
    }

    // Relative to the drive root, "" for the root itself.
    std::string relative(const std::string& host) const {
        const std::string r = fs::relative(fs::weakly_canonical(host), fs::canonical(root_)).generic_string();
        return r == "." ? "" : r;
    }

    std::optional<Reader> started_reader() const {
        if (!exists("reader.log")) return std::nullopt;
        std::vector<std::string> lines = dump_rows(read("reader.log"));
        if (lines.size() < 2) return Reader{"<log too short>", "", lines};
        return Reader{relative(lines[0]), relative(lines[1]), {lines.begin() + 2, lines.end()}};
    }

    // Every "lw.chn" on the drive, whatever its letter case.
    std::vector<std::string> chain_files() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(root_)) {
            std::string name = entry.path().filename().string();
            for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (name == "lw.chn") found.push_back(fs::relative(entry.path(), root_).generic_string());
        }
        return found;
    }
};

void expect_reader(const std::optional<Reader>& expected, const std::optional<Reader>& actual) {
    ASSERT_EQ(expected.has_value(), actual.has_value()) << (actual ? "the reader was started" : "no reader started");
    if (!expected) return;
    EXPECT_EQ(actual->program, expected->program);
    EXPECT_EQ(actual->cwd, expected->cwd);
    EXPECT_EQ(actual->args, expected->args);
}

class SiftweedRunFinish : public FinishDrive, public ::testing::WithParamInterface<HandBack> {};

TEST_P(SiftweedRunFinish, Run) {
    const HandBack& c = GetParam();
    if (c.rbo) write("WORK/siftweed.rbo", *c.rbo);
    if (c.chain) write("WORK/kill.chn", *c.chain);
    for (const auto& r : c.readers) install_reader(r);
    RunOptions options;
    options.cwd = "WORK";
    options.keys = c.keys;
    if (c.drive_d) {
        fs::create_directories(path("DDRIVE/LW"));
        options.env["DOS_DRIVE_D"] = path("DDRIVE").string();
    }

    const RunResult result = siftweed(c.args, options);

    EXPECT_EQ(result.status, 0);
    expect_screen(c.screen, result.screen);
    const std::vector<std::string> expected_chain =
        c.lw_chn.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.lw_chn};
    EXPECT_EQ(chain_files(), expected_chain);
    if (!c.lw_chn.empty()) {
        EXPECT_EQ(read(c.lw_chn), c.lw_chn_text);
    }
    expect_reader(c.reader, started_reader());
}

const Reader reader_in_work = {"WORK/READER.EXE", "WORK", {" -hist"}};

INSTANTIATE_TEST_SUITE_P(SiftweedRunHandBack, SiftweedRunFinish, ::testing::Values(
    HandBack{.name = "StartsReader"},
    HandBack{.name = "ArgumentsAsTyped", .args = {" -hist", "two  words", "-Sample"},
             .reader = Reader{"LW/READER.EXE", "LW", {" -hist", "two  words", "-Sample"}}},
    HandBack{.name = "ReaderNameAnyCase", .readers = {"LW/reader.exe", "WORK/READER.EXE"},
             .reader = Reader{"LW/reader.exe", "LW", {" -hist"}}},
    HandBack{.name = "ReaderDirectoryEndsInBackslash", .rbo = crlf({"C:\\LW\\"})},
    HandBack{.name = "ReturnFileFurtherLinesIgnored", .rbo = crlf({"C:\\LW", "C:\\WORK"})},
    // The reader directory "": "\lw.chn" in the root, the directory change
    // fails, and the reader is the one in the directory that was current.
    HandBack{.name = "NoReturnFile", .rbo = std::nullopt, .screen = returning("76"), .lw_chn = "lw.chn",
             .reader = reader_in_work},
    HandBack{.name = "EmptyReturnFile", .rbo = "", .screen = returning("76"), .lw_chn = "lw.chn",
             .reader = reader_in_work},
    HandBack{.name = "ReaderDirectoryMissing", .rbo = crlf({"C:\\NOPE"}), .screen = returning("76"), .lw_chn = "",
             .reader = reader_in_work},
    // Drive D: gets the chain file and its own current directory; the
    // reader is looked for on C:.
    HandBack{.name = "ReaderDirectoryOnOtherDrive", .rbo = crlf({"D:\\LW"}), .drive_d = true,
             .lw_chn = "DDRIVE/LW/lw.chn", .reader = reader_in_work},
    HandBack{.name = "NoChainFile", .chain = std::nullopt, .lw_chn_text = crlf({"", ""})},
    HandBack{.name = "EmptyChainFile", .chain = "", .screen = returning("62"), .lw_chn_text = crlf({"", ""})},
    HandBack{.name = "OneChainLine", .chain = crlf({"only"}), .screen = returning("62"),
             .lw_chn_text = crlf({"only", "only"})},
    HandBack{.name = "ThreeChainLines", .chain = crlf({chain_lines[0], chain_lines[1], "third"})},
    // -LW: the status screen stays, nothing is handed back.
    HandBack{.name = "Lw", .args = {"-LW"}, .screen = status_screen().dump(), .lw_chn = "", .reader = std::nullopt},
    HandBack{.name = "LwLowerCase", .args = {"-lw"}, .screen = status_screen().dump(), .lw_chn = "",
             .reader = std::nullopt},
    HandBack{.name = "LwInsideWorkDirectory", .args = {"DIR[C:\\NEWS-LW]"}, .screen = status_screen().dump(),
             .lw_chn = "", .reader = std::nullopt},
    // The keyboard ends before a key comes: the banner stays and the
    // program ends there.
    HandBack{.name = "NoKey", .keys = "", .screen = banner_screen().dump(), .lw_chn = "", .reader = std::nullopt}),
    case_name<HandBack>);

const std::regex fatal_row(
    "(File not found|Path/File access error) in line 0 of module SIFTWEED at address [0-9A-F]{4}:[0-9A-F]{4}");

// The reader cannot be started: the fatal error report below the
// "Returning to Loftwing..." line, status 1, and no other reader tried.
using SiftweedRunReaderFails = FinishDrive;

TEST_F(SiftweedRunReaderFails, ReaderMissing) {
    write("WORK/siftweed.rbo", crlf({"C:\\LW"}));
    write("WORK/kill.chn", crlf(chain_lines));
    install_reader("WORK/READER.EXE");
    RunOptions options;
    options.cwd = "WORK";
    options.keys = "x";

    const RunResult result = siftweed({"-hist"}, options);

    EXPECT_EQ(result.status, 1);
    const auto rows = dump_rows(result.screen);
    ASSERT_EQ(rows.size(), 3u) << result.screen;
    EXPECT_EQ(rows[0], "Returning to Loftwing...");
    EXPECT_EQ(rows[1], "");
    EXPECT_TRUE(std::regex_match(rows[2], fatal_row)) << rows[2];
    EXPECT_EQ(rows[2].substr(0, 15), "File not found ");
    EXPECT_EQ(read("LW/lw.chn"), crlf(chain_lines));
    EXPECT_FALSE(exists("reader.log"));
}

// exec itself fails: the screen was dumped just before it, and is dumped
// again with the report.
TEST_F(SiftweedRunReaderFails, ReaderNotExecutable) {
    write("WORK/siftweed.rbo", crlf({"C:\\LW"}));
    write("WORK/kill.chn", crlf(chain_lines));
    install_reader("LW/READER.EXE", false);
    RunOptions options;
    options.cwd = "WORK";
    options.keys = "x";

    const RunResult result = siftweed({"-hist"}, options);

    EXPECT_EQ(result.status, 1);
    const auto rows = dump_rows(result.screen);
    ASSERT_EQ(rows.size(), 4u) << result.screen;
    EXPECT_EQ(rows[0], "Returning to Loftwing...");
    EXPECT_EQ(rows[1], "Returning to Loftwing...");
    EXPECT_EQ(rows[2], "");
    EXPECT_TRUE(std::regex_match(rows[3], fatal_row)) << rows[3];
    EXPECT_EQ(rows[3].substr(0, 23), "Path/File access error ");
    EXPECT_FALSE(exists("reader.log"));
}

}  // namespace
}  // namespace e2e
