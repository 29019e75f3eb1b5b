// swreport's figures of each kill text from end to end: what it alone kills,
// where its kills hit it, what it misses by letter case, what the kept runs
// of the store say it took, the texts that are covered or strike in one
// group file only, and a replay of edited lists. Each case lays out a news
// directory "news" (and the edited lists in "edit"), runs the report there
// (after a real siftweed run, for the kept runs) and checks the figures and
// markers of the JSON report, and the replay's units.
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "harness.h"

namespace e2e {
namespace {

using json = nlohmann::json;
using Lines = std::vector<std::string>;

// Messages of CR LF lines, each with a header and an empty line first.
std::string messages(const std::vector<Lines>& bodies) {
    std::string out;
    for (const Lines& body : bodies) {
        Lines m{"From: someone", ""};
        m.insert(m.end(), body.begin(), body.end());
        m.push_back(".");
        out += crlf(m);
    }
    return out;
}

// One figure or the markers of one kill text: `list` is "global" or the
// name of a group file whose group kill list is meant; `what` a JSON pointer
// into the text's row, or "markers" for its markers as
// kind[:of][:list][:group] joined by ",", in order.
struct Check {
    std::string list;
    int number;  // 1-based
    std::string what;
    std::string value;
};

struct InsightCase {
    std::string name;
    Tree news;
    Lines options;  // siftweed's
    bool real_run_first = false;  // siftweed -LW runs in "news" before the report
    Tree edited;                  // the lists of --with-lists ("edit"); none: no replay
    std::vector<Check> checks;
    Lines newly_killed;  // group:number:kill text
    Lines newly_spared;
};

void PrintTo(const InsightCase& c, std::ostream* os) { *os << c.name; }

std::string markers_of(const json& row) {
    std::string out;
    for (const json& m : row["markers"]) {
        std::string one = m["kind"];
        if (m.contains("of")) one += ":" + std::to_string(m["of"].get<int>());
        if (m.contains("list")) one += ":" + m["list"].get<std::string>();
        if (m.contains("group")) one += ":" + m["group"].get<std::string>() + ">" + m["move_to"].get<std::string>();
        out += (out.empty() ? "" : ",") + one;
    }
    return out;
}

Lines units_of(const json& items) {
    Lines out;
    for (const json& i : items)
        out.push_back(i["group"].get<std::string>() + ":" + std::to_string(i["number"].get<int>()) + ":" +
                      i["kill_text"].get<std::string>());
    return out;
}

class SwreportInsight : public TempDrive, public ::testing::WithParamInterface<InsightCase> {
protected:
    json report_json(const Lines& args) const {
        Lines all{"--json"};
        all.insert(all.end(), args.begin(), args.end());
        RunOptions in_news;
        in_news.cwd = "news";
        const RunResult r = swreport(all, in_news);
        EXPECT_EQ(r.status, 0) << r.errors;
        return json::parse(r.screen);
    }

    static const json& table_of(const json& report, const std::string& list) {
        if (list == "global") return report["global_kill_list"]["kill_texts"];
        for (const json& g : report["groups"])
            if (g["name"] == list) return g["group_kill_list"]["kill_texts"];
        ADD_FAILURE() << "no group " << list;
        return report["global_kill_list"]["kill_texts"];
    }
};

TEST_P(SwreportInsight, Figures) {
    const InsightCase& c = GetParam();
    for (const auto& [name, bytes] : c.news) write("news/" + name, bytes);
    for (const auto& [name, bytes] : c.edited) write("edit/" + name, bytes);
    if (c.real_run_first) {
        Lines args{"-LW"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        RunOptions in_news;
        in_news.cwd = "news";
        ASSERT_EQ(siftweed(args, in_news).status, 0);
    }
    Lines args;
    if (!c.edited.empty()) args = {"--with-lists", "../edit"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const json report = report_json(args);
    for (const Check& check : c.checks) {
        const json& table = table_of(report, check.list);
        ASSERT_LT(check.number - 1, static_cast<int>(table.size())) << check.list << " #" << check.number;
        const json& row = table[static_cast<std::size_t>(check.number - 1)];
        const std::string actual =
            check.what == "markers" ? markers_of(row) : row.at(json::json_pointer(check.what)).dump();
        EXPECT_EQ(actual, check.value) << check.list << " #" << check.number << " " << row["text"] << " "
                                       << check.what;
    }
    if (c.edited.empty()) {
        EXPECT_FALSE(report.contains("replay"));
        return;
    }
    const json& replay = report["replay"];
    EXPECT_EQ(replay["lists_from"], "../edit");
    EXPECT_EQ(units_of(replay["newly_killed"]), c.newly_killed);
    EXPECT_EQ(units_of(replay["newly_spared"]), c.newly_spared);
    EXPECT_EQ(replay["totals"]["newly_killed"], c.newly_killed.size());
    EXPECT_EQ(replay["totals"]["newly_spared"], c.newly_spared.size());
}

const Tree shared_news = {
    {"siftweed.grp", crlf({"comp.dlu"})},
    {"siftweed.dat", crlf({"toast", "spam", "eggs"})},
    {"comp.dlu", messages({{"spam only"}, {"spam and eggs"}, {"eggs alone"}, {"toast with spam"}, {"hello"}})},
};

const Tree line_news = {
    {"siftweed.grp", crlf({"news.udr"})},
    {"siftweed.dat", crlf({"spam", "eggs"})},
    {"news.swl", crlf({"here"})},
    {"news.udr", crlf({"spam here", "spam and eggs", "eggs", "hello"})},
};

const Tree place_news = {
    {"siftweed.grp", crlf({"comp.dlu"})},
    {"siftweed.dat", crlf({"subj", "body", "quote", "sig", "troll"})},
    {"comp.dlu", crlf({"Subject: subj text", "", "x", ".",         // header
                       "From: a", "", "a body line", ".",          // body
                       "From: a", "", " \t> quote here", ".",      // quoted, after blanks
                       "From: a", "", "text", "-- ", "my sig", ".",        // signature
                       "From: a", "", "text", "--", "> quote in it", ".",  // signature, though quoted
                       "From: b", "", "> troll said", "my reply", ".",
                       "From: c", "", "> the troll again", ".",
                       "From: troll", "", "x", "."})},
};

const Tree case_news = {
    {"siftweed.grp", crlf({"comp.dlu"})},
    {"siftweed.dat", crlf({"Spam"})},
    {"comp.swl", crlf({"Eggs"})},
    {"comp.dlu", messages({{"Spam here"}, {"spam lower"}, {"SPAM and Spam"}, {"nothing"}, {"eggs", "and spam"}})},
};

// A text's two halves on two lines of one message, and texts that occur
// with a..z folded on several lines of a message, kept or killed.
const Tree split_case_news = {
    {"siftweed.grp", crlf({"comp.dlu"})},
    {"siftweed.dat", crlf({"Spam", "Eggs"})},
    {"comp.dlu", messages({{"sp", "am"}, {"spam", "more spam"}, {"eg", "gs spam"}, {"eggs", "Spam", "spam"}})},
};

const Tree covered_news = {
    {"siftweed.grp", crlf({"comp.dlu"})},
    {"siftweed.dat", crlf({"spam", "Spam offer", "spam offer", "cheap spam", "x"})},
    {"comp.swl", crlf({"buy spam now", "now", "right now"})},
    {"comp.dlu", messages({{"hello"}})},
};

const Tree two_groups = {
    {"siftweed.grp", crlf({"comp.dlu", "misc.dlu"})},
    {"siftweed.dat", crlf({"spam", "eggs"})},
    {"comp.dlu", messages({{"spam"}, {"eggs"}, {"hello"}})},
    {"misc.dlu", messages({{"spam"}, {"hello"}})},
};

Tree one_group_listed() {
    Tree t = two_groups;
    t["siftweed.grp"] = crlf({"comp.dlu"});
    return t;
}

const Tree kept_news = {
    {"siftweed.grp", crlf({"comp.dlu", "misc.dlu"})},
    {"siftweed.dat", crlf({"spam", "eggs", "spam"})},
    {"comp.swl", crlf({"ham"})},
    {"comp.dlu", messages({{"spam"}, {"more spam"}, {"eggs"}, {"ham"}, {"hello, a message long enough to stay"}})},
    {"misc.dlu", messages({{"hello, a message long enough to stay"}})},
};

const Tree replay_news = {
    {"siftweed.grp", crlf({"comp.dlu"})},
    {"siftweed.dat", crlf({"spam"})},
    {"comp.swl", crlf({"hello"})},
    {"comp.dlu", messages({{"spam"}, {"eggs"}, {"hello"}, {"kept"}})},
};

INSTANTIATE_TEST_SUITE_P(Cases, SwreportInsight, ::testing::Values(
    InsightCase{"SharedAndUniqueKills", shared_news, {}, false, {},
                {{"global", 1, "/hits_now", "1"}, {"global", 1, "/unique_kills", "0"},
                 {"global", 1, "markers", "all-shared"},
                 {"global", 2, "/hits_now", "2"}, {"global", 2, "/unique_kills", "1"}, {"global", 2, "markers", ""},
                 {"global", 3, "/hits_now", "1"}, {"global", 3, "/unique_kills", "1"}},
                {}, {}},
    InsightCase{"LineModeEveryHitIsBody", line_news, {}, false, {},
                {{"global", 1, "/hits_now", "2"}, {"global", 1, "/unique_kills", "0"},
                 {"global", 1, "/places/body", "2"}, {"global", 1, "markers", "all-shared"},
                 {"global", 2, "/unique_kills", "1"}, {"global", 2, "/places/body", "1"},
                 {"news.udr", 1, "/unique_kills", "0"}, {"news.udr", 1, "/places/body", "1"},
                 {"news.udr", 1, "/case_misses", "0"}},
                {}, {}},
    InsightCase{"EveryPlace", place_news, {}, false, {},
                {{"global", 1, "/places", R"({"body":0,"header":1,"quoted":0,"signature":0})"},
                 {"global", 2, "/places", R"({"body":1,"header":0,"quoted":0,"signature":0})"},
                 {"global", 3, "/places", R"({"body":0,"header":0,"quoted":1,"signature":1})"},
                 {"global", 3, "markers", ""},
                 {"global", 4, "/places", R"({"body":0,"header":0,"quoted":0,"signature":1})"},
                 {"global", 5, "/places", R"({"body":0,"header":1,"quoted":2,"signature":0})"},
                 {"global", 5, "markers", "mostly-quoted"}},
                {}, {}},
    InsightCase{"CaseMisses", case_news, {}, false, {},
                {{"global", 1, "/hits_now", "2"}, {"global", 1, "/case_misses", "2"},
                 {"comp.dlu", 1, "/hits_now", "0"}, {"comp.dlu", 1, "/case_misses", "1"}},
                {}, {}},
    InsightCase{"CaseMissesOncePerMessageNeverAcrossLines", split_case_news, {}, false, {},
                {{"global", 1, "/hits_now", "1"}, {"global", 1, "/case_misses", "2"},
                 {"global", 2, "/hits_now", "0"}, {"global", 2, "/case_misses", "1"}},
                {}, {}},
    InsightCase{"NoCaseMissesWhereCaseIsFolded", case_news, {"-CASE"}, false, {},
                {{"global", 1, "/hits_now", "3"}, {"global", 1, "/case_misses", "0"},
                 {"comp.dlu", 1, "/case_misses", "0"}},
                {}, {}},
    InsightCase{"CoveredCaseForCase", covered_news, {}, false, {},
                {{"global", 1, "markers", ""}, {"global", 2, "markers", "case-twin:3"},
                 {"global", 3, "markers", "case-twin:2,covered:1:global"},
                 {"global", 4, "markers", "covered:1:global"}, {"global", 5, "markers", "never-hits"},
                 {"comp.dlu", 1, "markers", "covered:1:global"}, {"comp.dlu", 2, "markers", ""},
                 {"comp.dlu", 3, "markers", "covered:2:group"}},
                {}, {}},
    InsightCase{"CoveredWithCaseFolded", covered_news, {"-CASE"}, false, {},
                {{"global", 2, "markers", "case-twin:3,covered:1:global"},
                 {"global", 3, "markers", "case-twin:2,covered:1:global"},
                 {"comp.dlu", 1, "markers", "covered:1:global"}},
                {}, {}},
    InsightCase{"OneGroup", two_groups, {}, false, {},
                {{"global", 1, "markers", ""}, {"global", 2, "markers", "one-group:comp.dlu>comp.swl"}},
                {}, {}},
    InsightCase{"OneGroupOnlyWithTwoGroupFilesListed", one_group_listed(), {}, false, {},
                {{"global", 1, "markers", ""}, {"global", 2, "markers", ""}},
                {}, {}},
    InsightCase{"KeptRunsAfterARealRun", kept_news, {}, true, {},
                {{"global", 1, "/hits_now", "0"}, {"global", 1, "/kept_runs_kills", "2"},
                 {"global", 2, "/kept_runs_kills", "1"}, {"global", 3, "/kept_runs_kills", "0"},
                 {"global", 1, "markers", "one-group:comp.dlu>comp.swl"},
                 {"comp.dlu", 1, "/kept_runs_kills", "1"}},
                {}, {}},
    InsightCase{"ReplayKillsOneMore", replay_news, {}, false, {{"siftweed.dat", crlf({"spam", "eggs"})}},
                {{"global", 1, "/hits_now", "1"}}, {"comp.dlu:2:eggs"}, {}},
    InsightCase{"ReplaySpares", replay_news, {}, false, {{"comp.swl", ""}},
                {}, {}, {"comp.dlu:3:hello"}}),
    [](const auto& info) { return info.param.name; });

// The text report gives the figures under a kill text and the replay as a
// short diff.
class SwreportInsightText : public TempDrive {};

TEST_F(SwreportInsightText, FiguresAndReplay) {
    for (const auto& [name, bytes] : replay_news) write("news/" + name, bytes);
    write("edit/siftweed.dat", crlf({"eggs"}));
    RunOptions in_news;
    in_news.cwd = "news";
    const RunResult r = swreport({"--with-lists", "../edit"}, in_news);
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.screen.find("alone 1; body 1; case misses 0; kept runs 0\n"), std::string::npos) << r.screen;
    EXPECT_NE(r.screen.find("replay with the kill lists of ../edit: 1 newly killed, 1 newly spared\n"
                            "+ comp.dlu message 2 by siftweed.dat #1 \"eggs\": \"From: someone\"\n"
                            "- comp.dlu message 1 by siftweed.dat #1 \"spam\": \"From: someone\"\n"),
              std::string::npos)
        << r.screen;
    const RunResult missing = swreport({"--with-lists", "../nowhere"}, in_news);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.errors.find("swreport: ../nowhere: "), std::string::npos) << missing.errors;
}

// A list of the edit that is there but cannot be read (here a directory of
// its name) would be taken for an empty list, and the replay would tell
// every kill of it as spared: the report stops instead and names it, as it
// does for the current global list.
TEST_F(SwreportInsightText, AnEditedListThatCannotBeReadStopsTheReport) {
    for (const std::string list : {"siftweed.dat", "comp.swl"}) {
        SCOPED_TRACE(list);
        for (const auto& [name, bytes] : replay_news) write("news/" + name, bytes);
        fs::remove_all(path("edit"));
        fs::create_directories(path("edit/" + list));
        RunOptions in_news;
        in_news.cwd = "news";
        const RunResult r = swreport({"--with-lists", "../edit"}, in_news);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.screen.find("replay with"), std::string::npos) << r.screen;
        EXPECT_NE(r.errors.find("swreport: " + path("edit/" + list).string() +
                                ": not an ordinary file; siftweed cannot read it and takes it as an empty list"),
                  std::string::npos)
            << r.errors;
    }
}

// A state directory that others may write holds no witness of the kept
// runs; the report reads none of it and leaves its mode as it is.
TEST_F(SwreportInsightText, TrustsNoStoreOthersMayWrite) {
    for (const auto& [name, bytes] : kept_news) write("news/" + name, bytes);
    RunOptions in_news;
    in_news.cwd = "news";
    ASSERT_EQ(siftweed({"-LW"}, in_news).status, 0);
    fs::permissions(state_dir(), fs::perms::all);
    const RunResult r = swreport({"--json"}, in_news);
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(json::parse(r.screen)["global_kill_list"]["kill_texts"][0]["kept_runs_kills"], 0);
    EXPECT_EQ(fs::status(state_dir()).permissions() & fs::perms::all, fs::perms::all);
}

}  // namespace
}  // namespace e2e
