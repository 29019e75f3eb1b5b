// The run log, the killed store and swundo from end to end, on a copy of the
// bundled example news directory ("news" on drive C:, where the run starts),
// with the state directory beside the drive. What the DOS side sees must be
// the same with a store and without one.
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "harness.h"
#include "safety_net.h"

namespace e2e {
namespace {

// Every event of a run: deletions, rewrites, an error, a group that cannot
// be opened, an abandoned group; each line begins with the time and the id.
TEST_F(SafetyNet, LogHoldsEveryEvent) {
    // A message of 1000 lines needs the spill file, which a directory of its
    // name blocks (the wildcard's listing too): 75 twice.
    std::string big;
    for (int i = 1; i < 1000; ++i) big += "line " + std::to_string(i) + "\r\n";
    big += ".\r\n";
    write("news/big.dlu", big);
    write("news/siftweed.grp", read("news/siftweed.grp") + crlf({"missing.dlu", "big.dlu"}));
    fs::create_directory(path("news/siftweed.tmp"));

    // Under -LW a run that told problems ends with status 2.
    const RunResult result = run_example();
    EXPECT_EQ(result.status, 2);

    const std::string text = log();
    const std::string news = path("news").string();
    const Lines lines = dump_rows(text);
    ASSERT_FALSE(lines.empty());
    const std::string id = run_id();
    const std::regex stamp("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d " + id + " .+");
    for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, stamp)) << line;
    const Lines expected = {
        "run start: command tail \"-LW\", work directory \"(current directory)\" (" + news + ")",
        "deleted by the unwanted-group list: old.bak (" + news + "/old.bak), 33 bytes, kept as deleted/old.bak",
        "problem: Path/File access error (error 75: Is a directory) during the loading of the group list",
        "filtered comp-lan.dlu (" + news + "/comp-lan.dlu): 500 -> 277 bytes, kept 2, killed 2; hits: siftweed.dat #1 \"MAKE MONEY FAST\" 1, comp-lan.swl #1 \"token ring\" 1",
        "filtered rec-bikes.dlu (" + news + "/rec-bikes.dlu): 289 -> 207 bytes, kept 2, killed 1; hits: siftweed.dat #5 \"Crypto giveaway\" 1",
        "filtered forsale.dlu (" + news + "/forsale.dlu): 81 -> 0 bytes, kept 0, killed 1; hits: forsale.swl #1 \"WTB\" 1",
        "deleted as 10 bytes or less: forsale.dlu (" + news + "/forsale.dlu), 0 bytes, kept as deleted/forsale.dlu",
        "problem: the group file missing.dlu (" + news + "/missing.dlu) cannot be opened: File not found (error 53: No such "
        "file or directory); it was passed over",
        "problem: the group file big.dlu (" + news + "/big.dlu) was left as it was: Path/File access error (error 75: Is a directory) during the filtering of big.dlu",
        "run end: exit status 2",
    };
    std::size_t at = 0;
    for (const std::string& event : expected) {
        const std::size_t found = text.find(" " + id + " " + event, at);
        EXPECT_NE(found, std::string::npos) << "missing, or out of order: " << event << "\nlog:\n" << text;
        if (found != std::string::npos) at = found;
    }
    // The same problems, in words, on standard error, and where the log is.
    EXPECT_NE(result.errors.find("siftweed: Path/File access error (error 75: Is a directory) during the loading of the group list"),
              std::string::npos)
        << result.errors;
    EXPECT_NE(result.errors.find("siftweed: the group file big.dlu (" + news + "/big.dlu) was left as it was"),
              std::string::npos)
        << result.errors;
    EXPECT_NE(result.errors.find("siftweed: every event of this run is in " + (state_dir() / "siftweed.log").string()),
              std::string::npos)
        << result.errors;
    EXPECT_EQ(read("news/big.dlu"), big);
}

// The kept messages of every group and the killed ones in the store give
// back every byte of every original message, in order; a run in which all
// went well says on standard error only what it killed and deleted, and
// how to see it.
TEST_F(SafetyNet, KeptAndKilledMakeTheOriginal) {
    const RunResult result = run_example();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errors,
              "siftweed: killed 4 messages and 2 lines in 4 group files, deleted 2 files (swundo show " + run_id() + ")\n");

    struct Group {
        std::string name;
        bool line_mode;
        std::string kept_in;  // where the kept text is after the run
    };
    for (const Group& g : {Group{"comp-lan.dlu", false, "news/comp-lan.dlu"},
                           Group{"rec-bikes.dlu", false, "news/rec-bikes.dlu"}, Group{"mail.udr", true, "news/mail.udr"},
                           Group{"forsale.dlu", false, ""}}) {
        SCOPED_TRACE(g.name);
        const std::string after = g.kept_in.empty() ? stored("deleted/" + g.name) : read(g.kept_in);
        Lines kept = units_of(after, g.line_mode);
        if (!g.line_mode) {  // a kept message is written with one empty line after it
            for (std::size_t i = 1; i < kept.size(); ++i) kept[i].erase(0, 2);
            if (!kept.empty() && kept.back().empty()) kept.pop_back();
        }
        std::map<int, std::string> killed;
        for (const KilledRecord& k : killed_of(g.name)) killed[k.number] = stored(k.store_file).substr(k.offset, k.length);
        std::string rebuilt;
        std::size_t next_kept = 0;
        for (int n = 1; next_kept < kept.size() || killed.count(n); ++n)
            rebuilt += killed.count(n) ? killed[n] : kept[next_kept++];
        EXPECT_EQ(rebuilt, original_.at("news/" + g.name));
    }
    // The deleted file is kept whole.
    EXPECT_EQ(stored("deleted/old.bak"), original_.at("news/old.bak"));
}

// swundo lists the run, shows what it killed, and puts back a deleted file
// and killed messages; never over an existing file.
TEST_F(SafetyNet, SwundoRestores) {
    ASSERT_EQ(run_example().status, 0);
    const std::string id = run_id();
    const std::string filtered = read("news/comp-lan.dlu");

    const RunResult listed = undo({});
    EXPECT_EQ(listed.status, 0);
    EXPECT_NE(listed.screen.find(id + "  "), std::string::npos) << listed.screen;
    EXPECT_NE(listed.screen.find("6 killed, 2 deleted"), std::string::npos) << listed.screen;
    const RunResult shown = undo({"show", id, "COMP-LAN.DLU"});
    EXPECT_EQ(shown.screen,
              "comp-lan.dlu: message 2 killed by siftweed.dat #1 \"MAKE MONEY FAST\": From: lee@bbs.example.org\n"
              "comp-lan.dlu: message 3 killed by comp-lan.swl #1 \"token ring\": From: kim@lab.example.com\n");

    const Tree before_dry_run = snapshot(true);
    EXPECT_EQ(undo({"--dry-run", "restore", id}).status, 0);
    EXPECT_EQ(snapshot(true), before_dry_run);

    write("news/old.bak", "a new file of that name");
    const RunResult refused_dry = undo({"--dry", "restore", id, "old.bak"});
    EXPECT_EQ(refused_dry.status, 1);
    EXPECT_NE(refused_dry.errors.find("exists; old.bak would not be restored\n"), std::string::npos) << refused_dry.errors;
    const RunResult refused = undo({"restore", id, "old.bak"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.errors.find("exists; old.bak not restored\n"), std::string::npos) << refused.errors;
    EXPECT_EQ(read("news/old.bak"), "a new file of that name");

    fs::remove(path("news/old.bak"));
    EXPECT_EQ(undo({"restore", id, "old.bak", "comp-lan.dlu"}).status, 0);
    EXPECT_EQ(read("news/old.bak"), original_.at("news/old.bak"));
    const Lines units = units_of(original_.at("news/comp-lan.dlu"), false);
    EXPECT_EQ(read("news/comp-lan.dlu"), filtered + units[1] + units[2]);
    // What is restored has left the store.
    EXPECT_EQ(undo({"restore", id, "comp-lan.dlu"}).status, 0);
    EXPECT_EQ(read("news/comp-lan.dlu"), filtered + units[1] + units[2]);
}

// A run is named by its id, by any beginning of it that no other run
// shares, or by "last" for the latest; a beginning that several share is a
// usage error that names them.
TEST_F(SafetyNet, SwundoNamesARunByPrefixOrLast) {
    fs::create_directories(state_dir() / "killed");
    ASSERT_EQ(run_example().status, 0);
    const std::string id = run_id();
    const std::string whole = undo({"show", id}).screen;
    ASSERT_NE(whole.find("killed by"), std::string::npos) << whole;
    EXPECT_EQ(undo({"show", "last"}).screen, whole);
    EXPECT_EQ(undo({"show", id.substr(0, 10)}).screen, whole);

    // A second, older run that shares the date.
    const std::string older = id.substr(0, 9) + "000000-1";
    fs::copy(state_dir() / "killed" / id, state_dir() / "killed" / older, fs::copy_options::recursive);
    EXPECT_EQ(undo({"show", "last"}).screen, whole);
    const RunResult shared = undo({"show", id.substr(0, 9)});
    EXPECT_EQ(shared.status, 2);
    EXPECT_NE(shared.errors.find("begins several run ids: " + older + ", " + id), std::string::npos) << shared.errors;
    EXPECT_EQ(undo({"show", id.substr(0, id.size() - 1)}).screen, whole);
}

// An option of swundo stands anywhere on its line, before the command or
// after any of its words, as with the other GNU tools.
TEST_F(SafetyNet, SwundoTakesItsOptionsAnywhere) {
    ASSERT_EQ(run_example().status, 0);
    const std::string id = run_id();
    const std::string dry = undo({"--dry-run", "restore", id}).screen;
    ASSERT_NE(dry.find("would restore"), std::string::npos) << dry;
    const Tree before = snapshot(true);
    for (const Lines& args : {Lines{"restore", "-n", id}, Lines{"restore", id, "--dry-run"}, Lines{"restore", id, "--dry"}}) {
        const RunResult r = undo(args);
        EXPECT_EQ(r.status, 0) << args[1] << " " << args[2] << ": " << r.errors;
        EXPECT_EQ(r.screen, dry) << args[1] << " " << args[2];
    }
    EXPECT_EQ(snapshot(true), before);
    EXPECT_EQ(undo({"show", id, "--help"}).screen, undo({"--help"}).screen);
}

// A group file whose text ends at a Ctrl-Z gets the restored messages in
// front of it, where the filter and the reader see them; the bytes from the
// Ctrl-Z on stay at the end.
TEST_F(SafetyNet, SwundoRestoresInFrontOfACtrlZ) {
    ASSERT_EQ(run_example().status, 0);
    const std::string id = run_id();
    const std::string filtered = read("news/comp-lan.dlu");
    const std::string rest = "\x1a" "From: late@example.com\r\n.\r\n";
    write("news/comp-lan.dlu", filtered + rest);

    EXPECT_EQ(undo({"restore", id, "comp-lan.dlu"}).status, 0);

    const Lines units = units_of(original_.at("news/comp-lan.dlu"), false);
    EXPECT_EQ(read("news/comp-lan.dlu"), filtered + units[1] + units[2] + rest);
}

// A state directory that lies in the work directory is no group file: a "*"
// entry does not stand for it, in siftweed or in swreport.
TEST_F(SafetyNet, AStateDirectoryInTheWorkDirectoryIsInNoListing) {
    write("news/siftweed.grp", "*\r\n");
    const std::map<std::string, std::string> inside = {{"SIFTWEED_STATE_DIR", path("news/state").string()}};

    const RunResult r = run_example(inside);

    EXPECT_EQ(r.status, 0) << r.screen;
    EXPECT_TRUE(fs::exists(path("news/state/siftweed.log")));
    EXPECT_EQ(r.row(5).find("state"), std::string::npos) << r.screen;
    RunOptions options;
    options.cwd = "news";
    options.env = inside;
    const RunResult report = swreport({}, options);
    EXPECT_EQ(report.screen.find("state"), std::string::npos) << report.screen;
}

// Killed lines of every length and form are kept byte for byte: a line longer
// than the store's buffers (copied from the group file, not held twice), and
// one with a zero byte and a lone CR at its end.
TEST_F(SafetyNet, KilledLinesOfAnyLengthAreKeptWhole) {
    const std::string long_line = "unsubscribe " + std::string(3u << 20, 'x') + "\n inside\r\n";
    const std::string short_line = "To unsubscribe, reply\r\n";
    // A zero byte (which reading skips) and a line that ends in a lone CR.
    const std::string odd_line = std::string("unsubscribe a\0b\r", 16);
    write("news/siftweed.grp", "mail.udr\r\n");
    write("news/mail.udr", "kept\r\n" + long_line + short_line + odd_line + "kept too\r\n");

    ASSERT_EQ(run_example().status, 0);

    EXPECT_EQ(read("news/mail.udr"), "kept\r\nkept too\r\n");
    EXPECT_EQ(stored("mail.udr"), long_line + short_line + odd_line);
}

// A killed line with a zero byte and a lone CR at its end that the reading
// gathers over a refill of its buffer is kept with its own bytes, not as its
// text and a line end.
TEST_F(SafetyNet, AKilledLineReadOverARefillIsKeptAsItWasRead) {
    constexpr std::size_t refill_at = 256 * 1024;  // the input channel's buffer
    std::string group;
    while (group.size() + 12 < refill_at - 10) group += "kept " + std::string(5, 'k') + "\r\n";
    group += std::string(refill_at - 10 - group.size(), 'p') + "\r\n";  // a kept line up to 10 bytes short
    const std::string odd_line = std::string("unsubscribe a\0b\r", 16);
    write("news/siftweed.grp", "mail.udr\r\n");
    write("news/mail.udr", group + odd_line + "kept too\r\n");

    ASSERT_EQ(run_example().status, 0);

    EXPECT_EQ(read("news/mail.udr"), group + "kept too\r\n");
    EXPECT_EQ(stored("mail.udr"), odd_line);
}

// The log gives each kill text that hit with its list, its entry and the
// text itself, so that a search for the text finds it; a control byte in it
// is shown as \xNN.
TEST_F(SafetyNet, HitsNameTheirKillTexts) {
    write("news/siftweed.grp", "mail.udr\r\n");
    write("news/mail.swl", crlf({"say \"hi\" C:\\NEWS\x01", "unsubscribe"}));
    write("news/mail.udr", crlf({"they say \"hi\" c:\\news\x01 here", "kept", "unsubscribe"}));

    ASSERT_EQ(run_example().status, 0);

    const Lines filtered = events_of(log(), "filtered mail.udr");
    ASSERT_EQ(filtered.size(), 1u) << log();
    EXPECT_NE(filtered[0].find("; hits: mail.swl #1 \"say \"hi\" C:\\NEWS\\x01\" 1, mail.swl #2 \"unsubscribe\" 1"),
              std::string::npos)
        << filtered[0];
}

// Many killed lines, their bytes and records more than the store writes at
// once, are each kept whole and found by their index records.
TEST_F(SafetyNet, ManyKilledLinesAreKeptInOrder) {
    std::string group;
    std::string killed_bytes;
    std::vector<std::string> killed_lines;
    for (int i = 1; i <= 30000; ++i) {
        const std::string line = i % 3 == 0 ? "unsubscribe me, line " + std::to_string(i) + std::string(i % 50, 'u') + "\r\n"
                                            : "kept line " + std::to_string(i) + "\r\n";
        group += line;
        if (i % 3 == 0) {
            killed_bytes += line;
            killed_lines.push_back(line);
        }
    }
    write("news/siftweed.grp", "mail.udr\r\n");
    write("news/mail.udr", group);

    ASSERT_EQ(run_example().status, 0);

    ASSERT_EQ(stored("mail.udr"), killed_bytes);
    const std::vector<KilledRecord> records = killed_of("mail.udr");
    ASSERT_EQ(records.size(), killed_lines.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const KilledRecord& k = records[i];
        EXPECT_EQ(k.number, int(3 * (i + 1))) << i;
        EXPECT_EQ(killed_bytes.substr(k.offset, k.length), killed_lines[i]) << i;
        EXPECT_EQ(k.kill_text, "unsubscribe") << i;
    }
}

// A hidden name among the kept runs (a spare file a run under way keeps
// aside, or one a stopped run left) is no run: swundo lists the runs alone.
TEST_F(SafetyNet, SwundoListsNoHiddenName) {
    ASSERT_EQ(run_example().status, 0);
    const std::string id = run_id();
    std::ofstream(state_dir() / "killed" / ("." + id + ".spare.1")) << "old killed bytes";
    const RunResult listed = undo({});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(dump_rows(listed.screen).size(), 1u) << listed.screen;
    EXPECT_EQ(listed.screen.rfind(id + "  ", 0), 0u) << listed.screen;
}

// A run that prunes the one before writes its store over that run's files:
// whether they were larger or smaller, it keeps its own killed lines alone,
// found by their records, and nothing of the run before is left.
struct OverCase {
    const char* name;
    int first_lines;   // lines of the group in the first run
    int second_lines;  // and in the second
};

void PrintTo(const OverCase& c, std::ostream* os) { *os << c.name; }

class SafetyNetOverTheLast : public SafetyNet, public ::testing::WithParamInterface<OverCase> {
protected:
    // A group of `lines` lines, every third one killed: its text, and the killed lines.
    static std::pair<std::string, Lines> group_of(int lines, const std::string& tag) {
        std::string group;
        Lines killed;
        for (int i = 1; i <= lines; ++i) {
            const std::string line = (i % 3 == 0 ? "unsubscribe " + tag : "kept ") + std::to_string(i) + "\r\n";
            group += line;
            if (i % 3 == 0) killed.push_back(line);
        }
        return {group, killed};
    }
};

TEST_P(SafetyNetOverTheLast, KeepsOnlyItsOwnLines) {
    write("news/siftweed.grp", "mail.udr\r\n");
    write("news/mail.udr", group_of(GetParam().first_lines, "first run, line ").first);
    ASSERT_EQ(run_example().status, 0);
    const std::string first = run_id();
    ::sleep(1);  // another run id
    const auto [group, killed_lines] = group_of(GetParam().second_lines, "second, ");
    write("news/mail.udr", group);
    ASSERT_EQ(run_example({{"SIFTWEED_KEEP_DAYS", "0"}}).status, 0);

    EXPECT_NE(run_id(), first);  // the one run left in the store, no other entry
    std::string killed_bytes;
    for (const std::string& line : killed_lines) killed_bytes += line;
    ASSERT_EQ(stored("mail.udr"), killed_bytes);
    const std::vector<KilledRecord> records = killed_of("mail.udr");
    ASSERT_EQ(records.size(), killed_lines.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].number, int(3 * (i + 1))) << i;
        EXPECT_EQ(killed_bytes.substr(records[i].offset, records[i].length), killed_lines[i]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Store, SafetyNetOverTheLast,
                         ::testing::Values(OverCase{"Larger", 60000, 20000}, OverCase{"Smaller", 20000, 60000}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without "siftweed.rbo" and "kill.chn" the finish stage fails on the
// reading of each: the log's words name the file that was to be read, not
// the one opened after it; only the missing return file is a problem, the
// failed reads that follow from it are notes.
TEST_F(SafetyNet, AFailedReadNamesTheFileItWasFor) {
    fs::remove(path("news/siftweed.rbo"));
    fs::remove(path("news/kill.chn"));
    RunOptions options;
    options.cwd = "news";
    options.keys = "x";

    siftweed({}, options);

    const std::string news = path("news").string();
    const std::string bad_number = "note: Bad file name or number (error 52) during the finish stage, last file ";
    Lines expected = {bad_number + "siftweed.rbo (" + news + "/siftweed.rbo); not shown on the screen"};
    expected.insert(expected.end(), 2, bad_number + "kill.chn (" + news + "/kill.chn); not shown on the screen");
    EXPECT_EQ(events_of(log(), "note: Bad file name or number"), expected) << log();
    const Lines problems = events_of(log(), "problem: ");
    ASSERT_FALSE(problems.empty()) << log();
    EXPECT_EQ(problems[0], "problem: the return file siftweed.rbo (" + news +
                               "/siftweed.rbo) does not exist: File not found (error 53: No such file or directory); it "
                               "names the reader's directory")
        << log();
}

// A reader that cannot be started ends the run with the fatal report: the
// log tells one end of the run, and the problem. A reader that is there but
// fails to start was logged as the hand-back; its failure says how the run
// ends after all.
struct ReaderCase {
    std::string name;
    std::string reader;  // the text of C:\LW\READER.EXE; "" for none
    std::string run_end;
    std::string problem_end;  // after "the reader READER.EXE in C:\LW (host)"
    std::map<std::string, std::string> env = {};
};

void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

class SafetyNetReader : public SafetyNet, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(SafetyNetReader, OneRunEnd) {
    const ReaderCase& c = GetParam();
    fs::create_directory(path("LW"));
    if (!c.reader.empty()) {
        write("LW/READER.EXE", c.reader);
        fs::permissions(path("LW/READER.EXE"), fs::perms::owner_all);
    }
    RunOptions options;
    options.cwd = "news";
    options.keys = "x";
    options.env = c.env;

    const RunResult r = siftweed({}, options);

    EXPECT_EQ(r.status, 1);
    const Lines ends = events_of(log(), "run end: ");
    ASSERT_EQ(ends.size(), 1u) << log();
    // "run end: HOW, N s, ...": the seconds depend on the machine's load.
    const std::string how = "run end: " + c.run_end + ", ";
    EXPECT_EQ(ends[0].substr(0, how.size()), how);
    EXPECT_NE(ends[0].find(" s, ", how.size()), std::string::npos) << ends[0];
    const std::string problem = "the reader READER.EXE in C:\\LW (" + path("LW").string() + ")" + c.problem_end;
    EXPECT_EQ(events_of(log(), "problem: the reader"), Lines{"problem: " + problem}) << log();
    EXPECT_NE(r.errors.find("siftweed: " + problem + "\n"), std::string::npos) << r.errors;
}

INSTANTIATE_TEST_SUITE_P(Start, SafetyNetReader, ::testing::Values(
    ReaderCase{"Missing", "", "fatal error 53, exit status 1", " could not be started: File not found (error 53)"},
    ReaderCase{"NoProgram", "\x7F" "ELF not a program\r\n", "handed to the reader",
               " could not be started: Path/File access error (error 75); the run ends with fatal error 75, "
               "exit status 1 after all"},
    // A DOS reader whose emulator is not there: as a missing reader, and
    // the words name what was looked for.
    ReaderCase{"EmulatorNamedMissing", "MZ", "fatal error 53, exit status 1",
               " is a DOS program and could not be started: the DOS emulator /nonexistent/dos-emulator that "
               "SIFTWEED_DOS_EMULATOR names does not exist: File not found (error 53)"},
    ReaderCase{"EmulatorNotInPath", "MZ", "fatal error 53, exit status 1",
               " is a DOS program and could not be started: no DOS emulator \"dosbox\" is in the directories of "
               "PATH (/nonexistent/bin:bin); SIFTWEED_DOS_EMULATOR names the emulator to start: File not found "
               "(error 53)",
               {{"SIFTWEED_DOS_EMULATOR", ""}, {"PATH", "/nonexistent/bin:bin"}}}),
    [](const auto& info) { return info.param.name; });

struct UsageCase {
    std::string name;
    Lines args;
    int status;
    std::string out;
    std::string error;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class SwundoUsage : public TempDrive, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(SwundoUsage, Run) {
    const UsageCase& c = GetParam();
    const RunResult r = swundo(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.screen.find(c.out), std::string::npos) << r.screen;
    EXPECT_NE(r.errors.find(c.error), std::string::npos) << r.errors;
}

INSTANTIATE_TEST_SUITE_P(CommandLine, SwundoUsage, ::testing::Values(
    UsageCase{"Help", {"--help"}, 0, "Usage: swundo", ""},
    UsageCase{"HelpSaysOnlyWhatIsMissing", {"--help"}, 0, "only what is missing is put back", ""},
    UsageCase{"NothingKept", {}, 0, "no kept runs", ""},
    UsageCase{"UnknownOption", {"--all"}, 2, "", "swundo: unrecognized option '--all'\nTry 'swundo --help'.\n"},
    UsageCase{"UnknownShortOption", {"-x"}, 2, "", "swundo: invalid option -- 'x'\n"},
    UsageCase{"ShortHelp", {"-h"}, 0, "Usage: swundo", ""},
    UsageCase{"AbbreviatedHelp", {"--he"}, 0, "Usage: swundo", ""},
    UsageCase{"LastWithNothingKept", {"show", "last"}, 1, "", "no kept run 'last'"},
    UsageCase{"UnknownCommand", {"undo"}, 2, "", "unknown command 'undo'"},
    UsageCase{"RunMissing", {"show"}, 2, "", "show needs a run id"},
    UsageCase{"RunNotKept", {"restore", "20000101-000000-1"}, 1, "", "no kept run '20000101-000000-1'"},
    UsageCase{"RunOutsideTheStore", {"show", "../.."}, 1, "", "no kept run '../..'"}),
    [](const auto& info) { return info.param.name; });

// 0 keeps nothing of earlier runs: the first run's store and log lines go
// when the second starts.
TEST_F(SafetyNet, KeepDaysZero) {
    ASSERT_EQ(run_example().status, 0);
    const std::string first = run_id();
    fs::remove_all(path("news"));
    fs::copy(EXAMPLE_NEWS_DIR, path("news"), fs::copy_options::recursive);
    ::sleep(1);  // another run id
    ASSERT_EQ(run_example({{"SIFTWEED_KEEP_DAYS", "0"}}).status, 0);
    const std::string second = run_id();
    EXPECT_NE(second, first);
    EXPECT_EQ(log().find(first), std::string::npos);
    EXPECT_NE(log().find(second), std::string::npos);
}

// Problems that end or hobble a run are told in words on standard error.
struct WordsCase {
    std::string name;
    Lines args;
    std::string state_dir;  // below the drive; "" for the usual one
    int status;
    Lines words;
    std::string keys = {};
};

void PrintTo(const WordsCase& c, std::ostream* os) { *os << c.name; }

class SafetyNetWords : public SafetyNet, public ::testing::WithParamInterface<WordsCase> {};

TEST_P(SafetyNetWords, OnStandardError) {
    const WordsCase& c = GetParam();
    RunOptions options;
    options.cwd = "news";
    options.keys = c.keys;
    if (!c.state_dir.empty()) options.env["SIFTWEED_STATE_DIR"] = path(c.state_dir).string();
    const RunResult r = siftweed(c.args, options);
    EXPECT_EQ(r.status, c.status);
    for (const std::string& w : c.words) EXPECT_NE(r.errors.find(w), std::string::npos) << r.errors;
}

// A run that killed and deleted nothing says nothing at its end.
TEST_F(SafetyNet, ARunThatKilledAndDeletedNothingSaysNothing) {
    write("news/siftweed.grp", "");
    RunOptions options;
    options.cwd = "news";
    const RunResult r = siftweed({"-LW", "-KILLGRP"}, options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "");
}

INSTANTIATE_TEST_SUITE_P(Problems, SafetyNetWords, ::testing::Values(
    WordsCase{"MalformedWorkDirectory", {"DIR[C:\\NEWS", "-LW"}, "", 1,
              {"siftweed: \"DIR[\" has no \"]\" after it; nothing was done\n",
               "siftweed: every event of this run is in "}},
    WordsCase{"ClosingBracketBeforeWorkDirectory", {"X]DIR[C:\\NEWS]", "-LW"}, "", 1,
              {"siftweed: the first \"]\" stands before \"DIR[\"; nothing was done\n"}},
    WordsCase{"StateDirectoryCannotBeMade", {"-LW"}, "news/old.bak/state", 2,
              {"siftweed: the state directory ",
               " cannot be made: Path not found (error 76); nothing of this run is logged or kept\n"}},
    WordsCase{"IgnoredWords", {"--dry-run", "-LW", "-h"}, "", 0,
              {"siftweed: --dry-run is no option; ignored\n", "siftweed: -h is no option; ignored\n"}},
    WordsCase{"ReaderCannotBeStarted", {}, "", 1,
              {"siftweed: the reader READER.EXE in ", " could not be started: File not found (error 53)\n"},
              "x"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
