// swreport from end to end. A news directory "news" on drive C: (so that the
// harness's own files in the root touch nothing in it); the report is run on
// it, and siftweed -LW then runs on a copy of it. What the report says must
// be what siftweed does: the messages or lines it kills, what it leaves of
// each group file, and the hit counts it saves. The report itself must leave
// every file and directory as it was, byte for byte and by modification time.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

#include <nlohmann/json.hpp>

#include "harness.h"

namespace e2e {
namespace {

using json = nlohmann::json;
using Lines = std::vector<std::string>;

const std::string old_date = "01-02-1990";

// Messages of CR LF lines, one after the other.
std::string messages(const std::vector<Lines>& list) {
    std::string out;
    for (const Lines& m : list) out += crlf(m);
    return out;
}

// The date text of `days` days before today (local noon, so that no change
// of the clock moves it to another day).
std::string days_ago(int days) {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    ::localtime_r(&now, &t);
    t.tm_mday -= days;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    std::mktime(&t);
    char text[16];
    std::strftime(text, sizeof text, "%m-%d-%Y", &t);
    return text;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The units siftweed keeps or kills in a text of CR LF lines, each with its
// line ends: messages up to a line that begins with ".", or single lines.
Lines units_of(const std::string& text, bool line_mode) {
    Lines units;
    std::string unit;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t end = text.find("\r\n", pos);
        const std::string line = text.substr(pos, end - pos);
        pos = end + 2;
        unit += line + "\r\n";
        if (line_mode || (!line.empty() && line[0] == '.')) units.push_back(std::exchange(unit, {}));
    }
    if (!unit.empty()) units.push_back(unit);
    return units;
}

struct HistoryRecord {
    std::string key;
    double count;
    std::string date;
};

std::vector<HistoryRecord> history_of(const std::string& text) {
    std::vector<HistoryRecord> records;
    const Lines lines = units_of(text, true);
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
        const std::string count_line = lines[i + 1].substr(0, lines[i + 1].size() - 2);
        records.push_back({lines[i].substr(0, lines[i].size() - 2), std::stod(count_line.substr(0, 14)),
                           count_line.substr(14)});
    }
    return records;
}

class Swreport : public TempDrive {
protected:
    void lay_out(const Tree& files) const {
        for (const auto& [name, bytes] : files) write("news/" + name, bytes);
    }

    RunResult report(const Lines& args, const std::string& cwd = "news") const {
        RunOptions options;
        options.cwd = cwd;
        return swreport(args, options);
    }

    json report_json(Lines args, const std::string& cwd = "news") const {
        args.insert(args.begin(), "--json");
        const RunResult r = report(args, cwd);
        EXPECT_EQ(r.status, 0) << r.errors;
        return json::parse(r.screen);  // throws, and so fails the test, on anything but JSON
    }

    // The name on disk of a group file in a directory.
    std::string on_disk(const std::string& dir, const std::string& group) const {
        for (const std::string& name : names(dir))
            if (lower(name) == group) return dir + "/" + name;
        return dir + "/" + group;
    }
};

// ---------------------------------------------------------------------------
// The report agrees with siftweed.

struct AgreeCase {
    std::string name;
    Tree files;      // the news directory
    Lines options;   // siftweed's, for both programs
    Lines statuses;  // what the report says becomes of each group file, in order
};

void PrintTo(const AgreeCase& c, std::ostream* os) { *os << c.name; }

class SwreportAgrees : public Swreport, public ::testing::WithParamInterface<AgreeCase> {
protected:
    // Every kill text of the table has the record siftweed saved for it.
    void expect_history(const json& table, const std::string& today) const {
        const std::string file = table["history_file"];
        const std::vector<HistoryRecord> saved = history_of(read("copy/" + file));
        const json& rows = table["kill_texts"];
        ASSERT_EQ(saved.size(), rows.size()) << file;
        for (std::size_t i = 0; i < saved.size(); ++i) {
            const json& row = rows[i];
            const double now = row["hits_now"];
            EXPECT_EQ(saved[i].key, row["text"]) << file << " #" << i + 1;
            EXPECT_EQ(saved[i].count, row["stored_hits"].get<double>() + now) << file << " #" << i + 1;
            EXPECT_EQ(saved[i].date, now > 0 ? today : row["last_hit"].get<std::string>()) << file << " #" << i + 1;
        }
    }
};

TEST_P(SwreportAgrees, WithWhatSiftweedDoes) {
    const AgreeCase& c = GetParam();
    lay_out(c.files);
    const json report = report_json(c.options);
    fs::copy(path("news"), path("copy"), fs::copy_options::recursive);
    Lines siftweed_args{"-LW"};
    siftweed_args.insert(siftweed_args.end(), c.options.begin(), c.options.end());
    RunOptions in_copy;
    in_copy.cwd = "copy";
    // 2 when the run told a problem (a group file that cannot be opened).
    const int status = siftweed(siftweed_args, in_copy).status;
    ASSERT_TRUE(status == 0 || status == 2) << status;

    // Every file the unwanted-group list would delete is gone.
    for (const json& u : report["unwanted_deletions"]) {
        const std::string name = u["path"];
        EXPECT_TRUE(exists("news/" + name)) << name;
        EXPECT_FALSE(exists("copy/" + name)) << name;
    }

    const bool zerodlu = report["options"]["zerodlu"];
    Lines statuses;
    for (const json& g : report["groups"]) statuses.push_back(g["status"]);
    EXPECT_EQ(statuses, c.statuses);
    std::set<std::size_t> read_again;  // entries whose file a later entry filters again
    for (const json& g : report["groups"])
        if (g["status"] == "filtered-again") read_again.insert(g["earlier_entry"].get<std::size_t>());

    std::map<std::string, json> last_table;  // history file -> the table of the group that saves it last
    for (const json& g : report["groups"]) {
        const std::string name = g["name"];
        const std::string status = g["status"];
        SCOPED_TRACE("entry " + std::to_string(g["entry"].get<int>()) + " " + name + " " + status);
        // What stands on disk after siftweed is what the report says of each file.
        if (status == "unwanted" || status == "cannot-open") {
            EXPECT_FALSE(exists(on_disk("copy", name)));
        }
        if (status == "filtered-again") {
            EXPECT_TRUE(exists(on_disk("copy", name)));
        }
        if (status == "empty") {
            EXPECT_EQ(exists(on_disk("copy", name)), zerodlu);
        }
        if (status != "filtered") continue;
        if (g.contains("group_kill_list")) last_table[g["group_kill_list"]["history_file"]] = g["group_kill_list"];

        const bool line_mode = g["mode"] == "line";
        // The data end at the first Ctrl-Z; siftweed keeps what follows as it is.
        const std::string before = read(on_disk("news", name));
        const std::size_t data_end = std::min(before.find('\x1A'), before.size());
        const Lines units = units_of(before.substr(0, data_end), line_mode);
        EXPECT_EQ(units.size(), g["kept"].get<std::size_t>() + g["killed"].get<std::size_t>());
        std::set<std::size_t> killed;
        for (const json& item : g["killed_items"]) {
            const std::size_t n = item["number"];
            killed.insert(n);
            ASSERT_LE(n, units.size());
            EXPECT_EQ(item["first_line"], units[n - 1].substr(0, units[n - 1].find("\r\n")));
        }
        EXPECT_EQ(killed.size(), g["killed"].get<std::size_t>());
        std::string kept;
        for (std::size_t n = 1; n <= units.size(); ++n)
            if (!killed.count(n)) kept += units[n - 1] + (line_mode ? "" : "\r\n");
        kept += before.substr(data_end);
        EXPECT_EQ(static_cast<std::int64_t>(kept.size()), g["bytes_after"].get<std::int64_t>());
        if (read_again.count(g["entry"].get<std::size_t>())) continue;
        if (g["deleted_after"].get<bool>())
            EXPECT_FALSE(exists(on_disk("copy", name)));
        else
            EXPECT_EQ(read(on_disk("copy", name)), kept);
    }

    if (report["options"]["hist"].get<bool>()) {
        for (const auto& [name, bytes] : c.files)
            if (name.ends_with(".khf")) {
                EXPECT_EQ(read("copy/" + name), bytes) << name;
            }
        return;
    }
    const std::string today = report["today"];
    expect_history(report["global_kill_list"], today);
    for (const auto& [file, table] : last_table) expect_history(table, today);
}

// Message mode. Without -CASE "SPAM" and "spam" are two kill texts; the
// second "spam" never hits (only the first in list order counts); "x" and
// "y" are too short. Group texts are tried only where no global one hits,
// and a message's later lines not at all once it is hit.
const Tree message_news = {
    {"siftweed.grp", crlf({"comp.dlu", "misc.dlu"})},
    {"COMP.DLU", messages({{"From: a", "buy SPAM now", "."},
                           {"From: b", "eggs and spam", "."},
                           {"From: c", "fine", "."},
                           {"From: d", "ham", "spam again", "."},
                           {"From: e", "x y"}})},
    {"MISC.DLU", messages({{"nothing here", "."}, {"Spam", "."}})},
    {"siftweed.dat", crlf({"spam", "SPAM", "x", "spam"})},
    {"comp.swl", crlf({"eggs", "ham", "y"})},
    {"siftweed.khf", history_record("spam", 7, old_date) + history_record("SPAM", 2, old_date) +
                         history_record("orphan", 1, old_date)},
    {"comp.khf", history_record("ham", 3, old_date)},
};

// Line mode: always folded; the first global kill text and every group kill
// text that occurs gain a hit, a text listed twice in the group list twice.
const Tree line_news = {
    {"siftweed.grp", crlf({"News.UDR"})},
    {"NEWS.UDR", crlf({"SPAM eggs ham", "keep", "Ham and HAM", "spam", "", "eggs"})},
    {"siftweed.dat", crlf({"spam", "SPAM"})},
    {"news.swl", crlf({"eggs", "ham", "ham"})},
    {"news.khf", history_record("eggs", 4, old_date)},
};

// A wildcard entry; two group files of one base name, the second reading the
// history the first has just saved; a file left empty, and one of 0 bytes
// (listed twice), both deleted unless -ZERODLU.
const Tree shared_news = {
    {"siftweed.grp", crlf({"*.dlu", "comp.msg", "empty.dlu"})},
    {"comp.dlu", messages({{"eggs", "."}, {"keep", "."}})},
    {"comp.msg", messages({{"more eggs", "."}, {"ham", "."}})},
    {"misc.dlu", messages({{"spam", "."}})},
    {"empty.dlu", ""},
    {"siftweed.dat", crlf({"spam"})},
    {"comp.swl", crlf({"eggs", "ham", "eggs"})},
    {"comp.khf", history_record("eggs", 5, old_date)},
};

// A file listed again (its filtered text yields nothing more), one deleted by
// the unwanted-group list before the group list is read (so that the wildcard
// entry does not list it, and its own entry finds it gone), one left with at
// most 10 bytes (deleted, so its second listing cannot be opened), one that
// does not exist.
const Tree repeat_news = {
    {"siftweed.grp", crlf({"tiny.dlu", "comp.dlu", "*.dlu", "junk.dlu", "gone.dlu"})},
    {"kill-.grp", crlf({"junk.dlu", "*.bak"})},
    {"old.bak", crlf({"leftover"})},
    {"tiny.dlu", messages({{"spam", "."}, {"ok", "."}})},
    {"comp.dlu", messages({{"spam", "."}, {"keep this", "."}})},
    {"junk.dlu", messages({{"spam", "."}, {"junk", "."}})},
    {"siftweed.dat", crlf({"spam"})},
};

// Bytes after a Ctrl-Z: behind a kept message, behind kept lines, and as all
// that is left of two emptied files, 10 bytes (deleted) and 11 (kept).
const Tree ctrl_z_news = {
    {"siftweed.grp", crlf({"comp.dlu", "news.udr", "ten.dlu", "eleven.dlu"})},
    {"comp.dlu", messages({{"keep", "."}, {"spam", "."}}) + "\x1A" + messages({{"spam after", "."}})},
    {"news.udr", crlf({"keep", "spam"}) + "\x1A" + crlf({"spam"})},
    {"ten.dlu", messages({{"spam", "."}}) + "\x1A" + "123456789"},
    {"eleven.dlu", messages({{"spam", "."}}) + "\x1A" + "1234567890"},
    {"siftweed.dat", crlf({"spam"})},
};

INSTANTIATE_TEST_SUITE_P(SwreportAgreement, SwreportAgrees, ::testing::Values(
    AgreeCase{"BytesAfterCtrlZ", ctrl_z_news, {"-HIST"}, {"filtered", "filtered", "filtered", "filtered"}},
    AgreeCase{"MessageMode", message_news, {}, {"filtered", "filtered"}},
    AgreeCase{"MessageModeCaseFolded", message_news, {"-case"}, {"filtered", "filtered"}},
    AgreeCase{"MessageModeNoHistory", message_news, {"-HIST"}, {"filtered", "filtered"}},
    AgreeCase{"LineMode", line_news, {}, {"filtered"}},
    AgreeCase{"LineModeCaseOptionChangesNothing", line_news, {"-CASE"}, {"filtered"}},
    AgreeCase{"SharedBaseName", shared_news, {}, {"filtered", "empty", "filtered", "filtered", "cannot-open"}},
    AgreeCase{"SharedBaseNameKeepingSmallFiles", shared_news, {"-ZERODLU"},
              {"filtered", "empty", "filtered", "filtered", "empty"}},
    AgreeCase{"RepeatsAndDeletions", repeat_news, {},
              {"filtered", "filtered", "filtered-again", "cannot-open", "unwanted", "cannot-open"}}),
    [](const auto& info) { return info.param.name; });

TEST_F(Swreport, TextCarriesTheNumbersOfTheJson) {
    lay_out(message_news);
    const json json_report = report_json({});
    const RunResult text = report({});
    ASSERT_EQ(text.status, 0) << text.errors;
    std::vector<Lines> rows;  // the text report's lines split into words
    std::istringstream in(text.screen);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        rows.emplace_back(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>());
    }
    auto has_row = [&](const Lines& start) {
        return std::any_of(rows.begin(), rows.end(),
                           [&](const Lines& r) { return r.size() >= start.size() && std::equal(start.begin(), start.end(), r.begin()); });
    };
    auto number = [](const json& v) { return std::to_string(v.get<long>()); };
    for (const json& g : json_report["groups"]) {
        EXPECT_TRUE(has_row({"kept", number(g["kept"]), g["kept"] == 1 ? "message," : "messages,", "killed",
                             number(g["killed"]) + ";", number(g["bytes_after"])}))
            << g["name"] << "\n" << text.screen;
        for (const json& item : g["killed_items"])
            EXPECT_TRUE(has_row({"killed", "message", number(item["number"]), "by",
                                 item["list"] == "global" ? "siftweed.dat" : g["kill_list"].get<std::string>(),
                                 "#" + number(item["index"])}))
                << text.screen;
    }
    for (const json& row : json_report["global_kill_list"]["kill_texts"]) {
        // A text whose history holds no hit shows "never hit" for a date.
        const bool never_hit = row["stored_hits"] == 0;
        const Lines cells = never_hit ? Lines{number(row["index"]), number(row["hits_now"]), "0", "never", "hit", "-"}
                                      : Lines{number(row["index"]), number(row["hits_now"]), number(row["stored_hits"]),
                                              row["last_hit"], number(row["days_since"])};
        EXPECT_TRUE(has_row(cells)) << row["text"] << "\n" << text.screen;
    }
}

// The text report says how its groups are numbered (by their line in the
// group list, so that a blank line leaves a gap) and ends with the totals
// of what siftweed would kill and delete.
TEST_F(Swreport, TextNumbersGroupsByLineAndEndsWithTotals) {
    Tree news = message_news;
    news["siftweed.grp"] = crlf({"comp.dlu", "", "misc.dlu", "empty.dlu"});
    news["EMPTY.DLU"] = "";
    lay_out(news);
    const RunResult text = report({});
    ASSERT_EQ(text.status, 0) << text.errors;
    EXPECT_NE(text.screen.find("groups are numbered by their line in siftweed.grp (blank lines name none)\n"),
              std::string::npos) << text.screen;
    EXPECT_NE(text.screen.find("\ngroup 3 (line 3): misc.dlu (message mode)\n"), std::string::npos) << text.screen;
    const json j = report_json({});
    std::uint64_t killed = 0, groups = 0;
    for (const json& g : j["groups"])
        if (g.contains("killed") && g["killed"].get<std::uint64_t>() > 0) {
            killed += g["killed"].get<std::uint64_t>();
            ++groups;
        }
    ASSERT_EQ(groups, 1u);
    const std::string totals = "\ntotals: siftweed would kill " + std::to_string(killed) +
                               " messages in 1 group file, and delete 1 file\n";
    EXPECT_TRUE(text.screen.ends_with(totals)) << totals << text.screen;
}

// ---------------------------------------------------------------------------
// Nothing changes: every file and directory keeps its bytes and its time, and
// no file appears (no listing "siftweed.tmp" for the wildcard entry, no work
// file), whatever the report is asked.

TEST_F(Swreport, ChangesNoFile) {
    lay_out({
        {"siftweed.grp", crlf({"*.dlu", "comp.msg", "news.udr", "missing.dlu", "  "})},
        {"kill-.grp", crlf({"junk.dlu"})},
        {"comp.dlu", messages({{"spam", "."}, {"keep", "."}})},
        {"comp.msg", messages({{"x", "."}})},
        {"junk.dlu", messages({{"junk", "."}})},
        {"empty.dlu", ""},
        {"news.udr", crlf({"spam", "eggs", "keep"})},
        {"siftweed.dat", crlf({"spam", "old"})},
        {"comp.swl", crlf({"eggs"})},
        {"news.swl", crlf({"eggs"})},
        {"siftweed.khf", history_record("old", 3, old_date)},
        {"comp.khf", history_record("eggs", 1, old_date)},
    });
    fs::create_directories(path("news/sub.dlu"));  // listed, and cannot be opened
    // The lists in a directory of their own, the group files in the work directory.
    write("lists/siftweed.grp", crlf({"*.dlu", "News.udr"}));
    write("lists/siftweed.dat", crlf({"eggs"}));
    write("lists/siftweed.khf", history_record("eggs", 1, old_date));
    // An old time on everything, so that any write or any entry made or
    // removed shows.
    const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    for (const auto& e : fs::recursive_directory_iterator(root_)) fs::last_write_time(e.path(), long_ago);

    struct Stamp {
        std::string bytes;
        fs::file_time_type time;
        bool operator==(const Stamp&) const = default;
    };
    // Everything below the root (the harness's own files are gone after a run).
    auto stamps = [&] {
        std::map<std::string, Stamp> out;
        for (const auto& e : fs::recursive_directory_iterator(root_)) {
            const std::string name = fs::relative(e.path(), root_).generic_string();
            out[name] = {e.is_directory() ? dir_marker : read(name), e.last_write_time()};
        }
        return out;
    };
    const auto before = stamps();

    const std::vector<std::pair<Lines, std::string>> runs = {
        {{}, "news"},
        {{"--json"}, "news"},
        {{"--no-killed", "-case", "-zerodlu"}, "news"},
        {{"--json", "-HIST"}, "news"},
        {{"-KILLGRP", "-LW", "-SAMPLE"}, "news"},
        {{"--json", "DIR[C:\\NEWS]"}, "lists"},
        {{"dir[\\news\\]", "-hist"}, "lists"},
        {{"--with-lists", "../lists"}, "news"},
        {{"--json", "--with-lists=../lists", "-case"}, "news"},
    };
    for (const auto& [args, cwd] : runs) {
        const RunResult r = report(args, cwd);
        EXPECT_EQ(r.status, 0) << ::testing::PrintToString(args) << r.errors;
        EXPECT_FALSE(r.screen.empty());
        EXPECT_TRUE(stamps() == before) << ::testing::PrintToString(args) << " changed a file";
    }
}

// ---------------------------------------------------------------------------
// The markers of kill texts, with --stale-days 30.

TEST_F(Swreport, MarksKillTexts) {
    struct Row {
        std::string text;
        std::optional<std::pair<int, int>> history;  // stored hits, days since the last hit
        std::set<std::string> markers;               // kind, or kind:other
    };
    const std::vector<Row> rows = {
        {"hit me", {{5, 100}}, {}},  // hits now, so not stale
        {"old text", {{2, 100}}, {"stale"}},
        {"recent", {{2, 10}}, {"case-twin:8", "trailing-tab-twin:9"}},
        {"edge", {{1, 30}}, {}},  // not more than 30 days
        {"x", {}, {"never-hits"}},
        {"", {}, {"never-hits"}},
        {"old text", {}, {"duplicate:2"}},
        {"Recent", {}, {"case-twin:3"}},
        {"recent\t", {}, {"trailing-tab-twin:3", "covered:3"}},
        {"caf\x82", {}, {}},
    };
    Lines texts;
    std::string history;
    for (const Row& r : rows) {
        texts.push_back(r.text);
        if (r.history) history += history_record(r.text, r.history->first, days_ago(r.history->second));
    }
    lay_out({{"siftweed.grp", crlf({"comp.dlu"})},
             {"comp.dlu", messages({{"please hit me", "."}})},
             {"siftweed.dat", crlf(texts)},
             {"siftweed.khf", history}});

    for (const bool fold : {false, true}) {
        SCOPED_TRACE(fold ? "-CASE" : "exact");
        const json report = report_json(fold ? Lines{"--stale-days", "30", "-CASE"} : Lines{"--stale-days=30"});
        const json& table = report["global_kill_list"]["kill_texts"];
        ASSERT_EQ(table.size(), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            std::set<std::string> markers;
            for (const json& m : table[i]["markers"]) {
                markers.insert(m["kind"].get<std::string>() +
                               (m.contains("of") ? ":" + std::to_string(m["of"].get<int>()) : ""));
                if (m["kind"] == "case-twin") {
                    EXPECT_EQ(m["collides"].get<bool>(), fold) << "#" << i + 1;
                }
            }
            EXPECT_EQ(markers, rows[i].markers) << "#" << i + 1;
            if (rows[i].history) {
                EXPECT_EQ(table[i]["stored_hits"].get<int>(), rows[i].history->first) << "#" << i + 1;
                EXPECT_EQ(table[i]["days_since"].get<int>(), rows[i].history->second) << "#" << i + 1;
            }
        }
        EXPECT_EQ(table[0]["hits_now"], 1);
        EXPECT_EQ(table[9]["text"], "caf\u00e9");  // code page 437 as Unicode
        EXPECT_EQ(table[8]["text"], "recent\t");
    }
    const RunResult text = report({"--stale-days", "30"});
    EXPECT_NE(text.screen.find("\"caf\u00e9\""), std::string::npos) << text.screen;
    EXPECT_NE(text.screen.find("\"recent\\t\"  [differs from #3 only by trailing tabs; covered by #3]"), std::string::npos)
        << text.screen;
}

// ---------------------------------------------------------------------------
// The command line.

struct UsageCase {
    std::string name;
    Lines args;
    int status;
    std::string out;    // in standard output ("" for none at all)
    std::string error;  // in standard error
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class SwreportCommandLine : public Swreport, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(SwreportCommandLine, Run) {
    const UsageCase& c = GetParam();
    lay_out({{"siftweed.grp", crlf({"comp.dlu"})}, {"comp.dlu", crlf({"a", "."})}});
    const RunResult r = report(c.args);
    EXPECT_EQ(r.status, c.status) << r.errors;
    if (c.out.empty())
        EXPECT_EQ(r.screen, "");
    else
        EXPECT_NE(r.screen.find(c.out), std::string::npos) << r.screen;
    if (c.error.empty())
        EXPECT_EQ(r.errors, "");
    else
        EXPECT_NE(r.errors.find(c.error), std::string::npos) << r.errors;
}

INSTANTIATE_TEST_SUITE_P(SwreportUsage, SwreportCommandLine, ::testing::Values(
    UsageCase{"Help", {"--help"}, 0, "Usage: swreport", ""},
    UsageCase{"Version", {"--version"}, 0, "swreport ", ""},
    UsageCase{"UnknownOption", {"--verbose"}, 2, "", "swreport: unrecognized option '--verbose'\nTry 'swreport --help'.\n"},
    UsageCase{"UnknownShortOption", {"-x"}, 2, "", "swreport: invalid option -- 'x'\n"},
    UsageCase{"ShortHelp", {"-h"}, 0, "Usage: swreport", ""},
    UsageCase{"ShortVersion", {"-V"}, 0, "swreport ", ""},
    UsageCase{"AbbreviatedOption", {"--no-k", "-hist"}, 0, "options in force: -HIST", ""},
    UsageCase{"WordOfNeither", {"frobnicate"}, 2, "", "swreport: 'frobnicate' is no option of swreport and no word of siftweed's command line\n"},
    UsageCase{"StaleDaysMissing", {"--stale-days"}, 2, "", "--stale-days"},
    UsageCase{"StaleDaysNotANumber", {"--stale-days", "soon"}, 2, "", "'soon'"},
    UsageCase{"StaleDaysNegative", {"--stale-days=-3"}, 2, "", "'-3'"},
    UsageCase{"OwnOptionAfterTail", {"-case", "--json"}, 2, "", "'--json' must come before"},
    UsageCase{"WithListsMissing", {"--with-lists"}, 2, "", "swreport: option '--with-lists' requires an argument\n"},
    UsageCase{"WithListsEmpty", {"--with-lists="}, 2, "", "--with-lists needs a directory"},
    UsageCase{"WithListsAfterTail", {"-case", "--with-lists", "x"}, 2, "", "'--with-lists' must come before"},
    // siftweed's help is not swreport's: "help" in the tail is ignored.
    UsageCase{"SiftweedHelpIgnored", {"help", "-hist"}, 0, "options in force: -HIST", ""},
    UsageCase{"TailAfterDoubleDash", {"--", "--json"}, 0, "command tail: --JSON\n", ""}),
    [](const auto& info) { return info.param.name; });

// Errors that stop the report: the work directory is not there.
TEST_F(Swreport, StopsWithoutItsWorkDirectory) {
    lay_out({{"siftweed.grp", crlf({"comp.dlu"})}});
    for (const auto& [tail, message] : std::vector<std::pair<std::string, std::string>>{
             {"DIR[D:\\NEWS]", "swreport: work directory D:\\NEWS\\: Disk not ready (error 71)"},
             {"dir[c:\\nowhere]", "swreport: work directory C:\\NOWHERE\\: Path not found (error 76)"}}) {
        const RunResult r = report({tail});
        EXPECT_EQ(r.status, 1) << tail;
        EXPECT_EQ(r.screen, "") << tail;
        EXPECT_EQ(r.errors, message + "\n") << tail;
    }
}

// A list that every group file depends on, there but no ordinary file:
// siftweed would take it for a missing list, so the report stops and says so.
class SwreportListNoFile : public Swreport, public ::testing::WithParamInterface<std::string> {};

TEST_P(SwreportListNoFile, Stops) {
    lay_out({{"siftweed.grp", crlf({"comp.dlu"})}, {"comp.dlu", crlf({"a", "."})}});
    fs::remove(path("news/" + GetParam()));
    fs::create_directories(path("news/" + GetParam()));
    const RunResult r = report({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.screen, "");
    EXPECT_EQ(r.errors.rfind("swreport: " + GetParam() + ": not an ordinary file", 0), 0u) << r.errors;
}

INSTANTIATE_TEST_SUITE_P(Lists, SwreportListNoFile,
                         ::testing::Values("siftweed.grp", "kill-.grp", "siftweed.dat", "siftweed.khf"),
                         [](const auto& info) {
                             std::string name;
                             for (char c : info.param)
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name;
                         });

// What the unwanted-group list deletes is listed, line by line, each file
// once, in the order of deletion; a wildcard entry spares the program's own
// files, and -KILLGRP lists nothing.
TEST_F(Swreport, ListsTheUnwantedDeletions) {
    lay_out({{"siftweed.grp", crlf({"comp.dlu"})},
             {"kill-.grp", crlf({"*.bak", "nothere.dlu", "JUNK.DLU", "*.swl", "a.bak"})},
             {"a.bak", "a"}, {"B.BAK", "bb"}, {"junk.dlu", crlf({"junk", "."})}, {"comp.swl", crlf({"spam"})},
             {"comp.dlu", crlf({"a", "."})}});
    const json listed = report_json({});
    json expected = json::array();
    expected.push_back({{"line", 1}, {"entry", "*.bak"}, {"path", "B.BAK"}, {"size", 2}});
    expected.push_back({{"line", 1}, {"entry", "*.bak"}, {"path", "a.bak"}, {"size", 1}});
    expected.push_back({{"line", 3}, {"entry", "JUNK.DLU"}, {"path", "junk.dlu"}, {"size", 9}});
    EXPECT_EQ(listed["unwanted_deletions"], expected);

    const RunResult text = report({});
    EXPECT_NE(text.screen.find("kill-.grp line 3 \"JUNK.DLU\" deletes junk.dlu, 9 bytes\n"), std::string::npos)
        << text.screen;
    EXPECT_EQ(report_json({"-KILLGRP"})["unwanted_deletions"], json::array());
}

// A "DIR[" that names no work directory (no "]" after it, or the first "]"
// in front of it) ends siftweed before its first stage, and so the report
// says that and nothing else, with siftweed's exit status.
struct MalformedDirCase {
    std::string name;
    std::string tail;
};

void PrintTo(const MalformedDirCase& c, std::ostream* os) { *os << c.name; }

class SwreportMalformedDir : public Swreport, public ::testing::WithParamInterface<MalformedDirCase> {};

TEST_P(SwreportMalformedDir, SaysSiftweedEndsBeforeItsFirstStage) {
    lay_out({{"siftweed.grp", crlf({"comp.dlu"})}, {"comp.dlu", crlf({"spam", "."})}, {"siftweed.dat", crlf({"spam"})}});
    for (const bool json_wanted : {false, true}) {
        const RunResult r = report(json_wanted ? Lines{"--json", GetParam().tail} : Lines{GetParam().tail});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.screen, "");
        EXPECT_EQ(r.errors.rfind("swreport: siftweed would end before its first stage: ", 0), 0u) << r.errors;
    }
    Lines siftweed_args{"-LW", GetParam().tail};
    RunOptions in_news;
    in_news.cwd = "news";
    EXPECT_EQ(siftweed(siftweed_args, in_news).status, 1);
    EXPECT_EQ(read("news/comp.dlu"), crlf({"spam", "."}));
}

INSTANTIATE_TEST_SUITE_P(DirForms, SwreportMalformedDir, ::testing::Values(
    MalformedDirCase{"NoClosingBracket", "DIR[news"},
    MalformedDirCase{"BracketBeforeDir", "x]DIR[news]"},
    MalformedDirCase{"BackslashBracketBeforeDir", "\\]dir[news]"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
