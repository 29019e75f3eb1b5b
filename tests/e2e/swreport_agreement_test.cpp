// swreport against siftweed over random news directories. A generator lays
// out a work directory (group files in message and line mode, empty and
// small ones, bytes after a Ctrl-Z, a group list with wildcard, repeated,
// missing and blank entries, an unwanted-group list, kill lists and
// histories, a group file that may not be replaced) and a command tail
// (options, a work directory given well, as the current one, or malformed).
// swreport --json runs on it, then the real siftweed on a copy, and what
// the report says must be what siftweed did: each group's kept and
// killed counts, its filtered size and the size it is left with, whether it
// is deleted, every file deleted, and nothing deleted besides. The report
// itself must change no file. And what each kill text alone kills is what
// a replay of its list without it would spare.
//
// Each case is made from its number; SIFTWEED_AGREEMENT_CASES sets how many
// are run (100 unless set).
#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>
#include <set>

#include <nlohmann/json.hpp>

#include "harness.h"

namespace e2e {
namespace {

using json = nlohmann::json;
using Lines = std::vector<std::string>;

constexpr int cases_per_batch = 10;

int case_count() {
    const char* text = std::getenv("SIFTWEED_AGREEMENT_CASES");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 100;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

class Random {
public:
    explicit Random(unsigned seed) : gen_(seed) {}
    int below(int n) { return static_cast<int>(gen_() % static_cast<unsigned>(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template <class T>
    const T& pick(const std::vector<T>& from) {
        return from[static_cast<std::size_t>(below(static_cast<int>(from.size())))];
    }

private:
    std::mt19937 gen_;
};

const Lines kill_texts = {"spam", "SPAM", "eggs", "ham", "buy now", "x", "Re: spam", "Eggs"};
const Lines words = {"hello",     "keep this", "From: a",   "Subject: eggs", "spam",   "nothing here", "",
                     "ham and eggs", "buy now!", "SPAM SPAM", "fine",          "x y z",  "Re: spam",      "ok"};

// Message mode: messages of a few lines, each ended by a "." line (the last
// one perhaps not).
std::string message_text(Random& r) {
    std::string text;
    const int messages = r.below(6);
    for (int m = 0; m < messages; ++m) {
        const int lines = 1 + r.below(4);
        for (int l = 0; l < lines; ++l) text += r.pick(words) + "\r\n";
        if (m + 1 < messages || r.chance(80)) text += ".\r\n";
    }
    return text;
}

// Line mode: lines that stand alone; the last one perhaps without its line end.
std::string line_text(Random& r) {
    std::string text;
    const int lines = r.below(8);
    for (int l = 0; l < lines; ++l) text += r.pick(words) + "\r\n";
    if (!text.empty() && r.chance(15)) text.resize(text.size() - 2);
    return text;
}

// Bytes after a Ctrl-Z, which siftweed keeps as they are.
std::string ctrl_z_tail(Random& r) {
    static const Lines tails = {"\x1A", "\x1A" "123", "\x1A" "spam\r\n.\r\n", "\x1A\x1A" "eggs", "\x1A" "1234567890"};
    return r.chance(25) ? r.pick(tails) : "";
}

struct Layout {
    Tree files;  // the work directory "news"
    Lines tail;  // siftweed's command tail, for both programs
    bool report_lw = false;
    std::set<std::string> read_only;  // files of the layout without write permission
};

Layout generate(unsigned seed) {
    Random r(seed);
    Layout out;
    Tree& f = out.files;
    // Group files: names on disk in mixed case, two base names shared
    // between a message file and a line file.
    const std::vector<std::pair<std::string, bool>> groups = {
        {"comp.dlu", false}, {"MISC.DLU", false}, {"Alt.Dlu", false}, {"news.udr", true},
        {"chat.UDR", true},  {"comp.msg", false}, {"misc.udr", true}};
    for (const auto& [name, line_mode] : groups)
        if (r.chance(75)) f[name] = (line_mode ? line_text(r) : message_text(r)) + ctrl_z_tail(r);
    // A group file that may not be replaced stays as it is.
    if (r.chance(15)) {
        const std::string name = r.pick(groups).first;
        if (f.count(name)) out.read_only.insert(name);
    }
    if (r.chance(50)) f["empty.dlu"] = "";
    if (r.chance(50)) f["tiny.dlu"] = r.pick(Lines{"a\r\n.\r\n", "spam\r\n.\r\nok\r\n.\r\n", "x\r\n", "eggs\r\n.\r\n"});
    if (r.chance(40)) f["junk.dlu"] = message_text(r);
    if (r.chance(40)) f["old.bak"] = "leftover\r\n";
    if (r.chance(15)) f["siftweed.tmp"] = "an old listing\r\n";

    Lines entries;
    const Lines entry_pool = {"comp.dlu", "misc.dlu", "ALT.DLU", "news.udr", "chat.udr", "comp.msg", "misc.udr",
                              "empty.dlu", "tiny.dlu", "junk.dlu", "gone.dlu", "*.dlu", "*.udr", "c*.*", "m*.*",
                              "*.msg", "", "  Comp.Dlu  ", "t?ny.dlu"};
    const int n = 1 + r.below(7);
    for (int i = 0; i < n; ++i) entries.push_back(r.pick(entry_pool));
    if (r.chance(30)) entries.push_back(entries[static_cast<std::size_t>(r.below(static_cast<int>(entries.size())))]);
    f["siftweed.grp"] = crlf(entries);

    if (r.chance(40)) {
        Lines unwanted;
        const Lines pool = {"junk.dlu", "*.bak", "tiny.dlu",     "comp.msg", "nothere.dlu", "*.swl",
                            "J*.DLU",   "m*.udr", "comp.swl",   "misc.khf", "siftweed.dat"};
        const int k = 1 + r.below(3);
        for (int i = 0; i < k; ++i) unwanted.push_back(r.pick(pool));
        f["kill-.grp"] = crlf(unwanted);
    }

    Lines global;
    const int g = 1 + r.below(4);
    for (int i = 0; i < g; ++i) global.push_back(r.pick(kill_texts));
    f["siftweed.dat"] = crlf(global);
    for (const std::string base : {"comp", "misc", "alt", "news"}) {
        if (!r.chance(45)) continue;
        Lines list;
        const int k = r.below(4);
        for (int i = 0; i < k; ++i) list.push_back(r.pick(kill_texts));
        f[base + ".swl"] = crlf(list);
        if (r.chance(50)) f[base + ".khf"] = history_record(r.pick(kill_texts), 1 + r.below(9), "01-02-1990");
    }
    if (r.chance(50))
        f["siftweed.khf"] = history_record(global.front(), 3, "01-02-1990") + history_record("orphan", 1, "05-06-1991");

    for (const std::string option : {"-HIST", "-CASE", "-ZERODLU", "-KILLGRP", "-SAMPLE"})
        if (r.chance(20)) out.tail.push_back(option);
    const int dir_form = r.below(100);
    if (dir_form < 15)
        out.tail.push_back(r.pick(Lines{"DIR[news", "x]DIR[news]", "\\]dir[news]"}));
    else if (dir_form < 35)
        out.tail.push_back(r.pick(Lines{"dir[.]", "DIR[.\\]"}));
    out.report_lw = r.chance(50);
    return out;
}

// One line of the run log for a group file filtered.
struct Filtered {
    std::string path;
    std::int64_t after;
    std::uint64_t kept;
    std::uint64_t killed;
};

class SwreportRandomAgreement : public TempDrive, public ::testing::WithParamInterface<int> {
protected:
    // The names of the files (no directories) in a directory, lower-cased.
    std::map<std::string, std::string> files_in(const std::string& dir) const {
        std::map<std::string, std::string> out;
        for (const std::string& name : names(dir))
            if (fs::is_regular_file(path(dir + "/" + name))) out[lower(name)] = name;
        return out;
    }

    // The groups this run of siftweed filtered, in order, from its log.
    std::vector<Filtered> filtered_in_log() const {
        std::ifstream log(state_dir() / "siftweed.log", std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(log, line);) {
            if (line.find("run start:") != std::string::npos) lines.clear();
            lines.push_back(line);
        }
        static const std::regex filtered(R"(filtered (.*) \(.*\): \d+ -> (\d+) bytes, kept (\d+), killed (\d+))");
        std::vector<Filtered> out;
        std::smatch m;
        for (const std::string& line : lines)
            if (std::regex_search(line, m, filtered))
                out.push_back({m[1], std::stoll(m[2]), std::stoull(m[3]), std::stoull(m[4])});
        return out;
    }

    // The bare name of a DOS path, lower-cased.
    static std::string bare(const std::string& dos_path) { return lower(dos_path.substr(dos_path.find_last_of("\\:") + 1)); }

    void check_case(unsigned seed);
    void expect_alone_is_what_dropping_spares(const Layout& layout, const json& report);
};

// The figures of every kill text add up with its hits, which the run counts
// itself: the places of its kills are as many as its hits now, no more of
// them are its alone, and where case is folded nothing is missed by case.
void expect_figures_add_up(const json& table, bool folds_case) {
    for (const json& row : table["kill_texts"]) {
        SCOPED_TRACE(table["file"].get<std::string>() + " #" + std::to_string(row["index"].get<int>()));
        std::uint64_t places = 0;
        for (const auto& [place, count] : row["places"].items()) places += count.get<std::uint64_t>();
        EXPECT_EQ(places, row["hits_now"].get<std::uint64_t>());
        EXPECT_LE(row["unique_kills"].get<std::uint64_t>(), row["hits_now"].get<std::uint64_t>());
        if (folds_case) {
            EXPECT_EQ(row["case_misses"], 0);
        }
    }
}

// The lines of a CR LF text without its line `index` (0-based).
std::string without_line(const std::string& text, std::size_t index) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t i = 0; from < text.size(); ++i) {
        const std::size_t line_end = text.find("\r\n", from);
        const std::size_t end = line_end == std::string::npos ? text.size() : line_end + 2;
        if (i != index) out += text.substr(from, end - from);
        from = end;
    }
    return out;
}

// What a kill text alone kills is what a replay of its list without it
// spares: a unit it takes in which another text occurs is taken by that one
// instead, and nothing is newly killed. Each text of the global list and of
// every group kill list in use is dropped in turn, in a copy of its list in
// "edit". Not with an unwanted-group list, which may delete the current
// lists but not those of "edit".
void SwreportRandomAgreement::expect_alone_is_what_dropping_spares(const Layout& layout, const json& report) {
    if (layout.files.count("kill-.grp")) return;
    std::map<std::string, std::vector<std::uint64_t>> alone;  // lower-cased list file -> by text
    auto add = [&](const json& table) {
        std::vector<std::uint64_t>& of = alone[lower(table["file"].get<std::string>())];
        for (const json& row : table["kill_texts"]) {
            const auto i = static_cast<std::size_t>(row["index"].get<int>() - 1);
            if (of.size() <= i) of.resize(i + 1, 0);
            of[i] += row["unique_kills"].get<std::uint64_t>();
        }
    };
    add(report["global_kill_list"]);
    for (const json& g : report["groups"])
        if (g.contains("group_kill_list")) add(g["group_kill_list"]);
    Lines args{"--json", "--with-lists", "../edit"};
    args.insert(args.end(), layout.tail.begin(), layout.tail.end());
    RunOptions in_news;
    in_news.cwd = "news";
    for (const auto& [file, by_text] : alone) {
        const auto list = layout.files.find(file);
        if (list == layout.files.end()) continue;
        for (std::size_t i = 0; i < by_text.size(); ++i) {
            SCOPED_TRACE(file + " without #" + std::to_string(i + 1));
            fs::remove_all(path("edit"));
            write("edit/" + file, without_line(list->second, i));
            const RunResult r = swreport(args, in_news);
            ASSERT_EQ(r.status, 0) << r.errors;
            const json replay = json::parse(r.screen)["replay"];
            EXPECT_EQ(replay["newly_killed"].size(), 0u) << replay.dump();
            EXPECT_EQ(replay["newly_spared"].size(), by_text[i]) << replay.dump();
        }
    }
    fs::remove_all(path("edit"));
}

void SwreportRandomAgreement::check_case(unsigned seed) {
    const Layout layout = generate(seed);
    fs::remove_all(path("news"));
    fs::remove_all(path("copy"));
    fs::remove_all(state_dir());
    for (const auto& [name, bytes] : layout.files) write("news/" + name, bytes);
    for (const std::string& name : layout.read_only) fs::permissions(path("news/" + name), fs::perms::owner_write, fs::perm_options::remove);
    fs::copy(path("news"), path("copy"), fs::copy_options::recursive);
    const Tree before = snapshot();

    Lines report_args{"--json"};
    if (layout.report_lw) report_args.push_back("-LW");
    report_args.insert(report_args.end(), layout.tail.begin(), layout.tail.end());
    RunOptions in_news;
    in_news.cwd = "news";
    const RunResult report = swreport(report_args, in_news);
    ASSERT_EQ(snapshot(), before) << "the report changed a file";

    Lines siftweed_args{"-LW"};
    siftweed_args.insert(siftweed_args.end(), layout.tail.begin(), layout.tail.end());
    RunOptions in_copy;
    in_copy.cwd = "copy";
    const RunResult run = siftweed(siftweed_args, in_copy);

    if (report.status != 0) {
        // The report says that siftweed ends before its first stage: it does,
        // and nothing changes.
        EXPECT_EQ(report.status, 1) << report.errors;
        EXPECT_EQ(report.errors.rfind("swreport: siftweed would end before its first stage: ", 0), 0u) << report.errors;
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(snapshot(), before);
        return;
    }
    ASSERT_TRUE(run.status == 0 || run.status == 2) << run.status << "\n" << run.errors;
    const json r = json::parse(report.screen);
    const bool zerodlu = r["options"]["zerodlu"];
    const bool case_option = r["options"]["case"];
    bool all_line_mode = true;
    for (const json& g : r["groups"]) {
        if (g.contains("group_kill_list")) expect_figures_add_up(g["group_kill_list"], case_option || g["mode"] == "line");
        if (g["status"] == "filtered" && g["mode"] == "message") all_line_mode = false;
    }
    expect_figures_add_up(r["global_kill_list"], case_option || all_line_mode);

    // Every group file filtered, in order, as the report says and as
    // siftweed's log tells it; a file listed again kills nothing more.
    const std::vector<Filtered> log = filtered_in_log();
    std::size_t next = 0;
    std::set<std::string> said_deleted;
    std::map<std::string, std::int64_t> left_with;  // bare name -> size siftweed leaves it with
    for (const json& u : r["unwanted_deletions"]) said_deleted.insert(bare(u["path"]));
    for (const json& note : r["notes"])
        if (note.get<std::string>().starts_with("siftweed.tmp is overwritten")) said_deleted.insert("siftweed.tmp");
    for (const json& g : r["groups"]) {
        const std::string status = g["status"];
        const std::string name = bare(g["path"]);
        SCOPED_TRACE("entry " + std::to_string(g["entry"].get<int>()) + " " + g["path"].get<std::string>() + " " +
                     status);
        const bool kept_anyway = std::any_of(g["notes"].begin(), g["notes"].end(), [](const json& note) {
            return note.get<std::string>().starts_with("siftweed cannot delete it");
        });
        if (status == "empty" && !zerodlu && !kept_anyway) said_deleted.insert(name);
        if (status != "filtered" && status != "filtered-again") continue;
        ASSERT_LT(next, log.size()) << "siftweed filtered fewer group files";
        const Filtered& f = log[next++];
        EXPECT_EQ(f.path, g["path"].get<std::string>());
        if (status == "filtered-again") {
            EXPECT_EQ(f.killed, 0u);
            left_with[name] = f.after;
            continue;
        }
        EXPECT_EQ(f.kept, g["kept"].get<std::uint64_t>());
        EXPECT_EQ(f.killed, g["killed"].get<std::uint64_t>());
        EXPECT_EQ(f.after, g["bytes_after"].get<std::int64_t>());
        left_with[name] = g["bytes_after"].get<std::int64_t>();
        if (g["deleted_after"].get<bool>()) said_deleted.insert(name);
    }
    EXPECT_EQ(next, log.size()) << "siftweed filtered more group files";

    // The files deleted, and only those; new files are only histories.
    const auto news = files_in("news");
    const auto copy = files_in("copy");
    std::set<std::string> deleted;
    for (const auto& [name, on_disk] : news)
        if (!copy.count(name)) deleted.insert(name);
    // A history deleted by the unwanted-group list is written again.
    std::erase_if(said_deleted, [&](const std::string& name) { return name.ends_with(".khf") && copy.count(name); });
    EXPECT_EQ(deleted, said_deleted);
    for (const auto& [name, on_disk] : copy)
        if (!news.count(name)) {
            EXPECT_TRUE(name.ends_with(".khf")) << name;
        }
    // What each group file is left with.
    for (const auto& [name, size] : left_with) {
        if (!copy.count(name)) continue;
        EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(path("copy/" + copy.at(name)))), size) << name;
    }
    expect_alone_is_what_dropping_spares(layout, r);
}

TEST_P(SwreportRandomAgreement, WithWhatSiftweedDoes) {
    const int first = GetParam() * cases_per_batch;
    for (int n = first; n < first + cases_per_batch && n < case_count(); ++n) {
        SCOPED_TRACE("case " + std::to_string(n));
        check_case(static_cast<unsigned>(n) + 1);
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(RandomNews, SwreportRandomAgreement,
                         ::testing::Range(0, (case_count() + cases_per_batch - 1) / cases_per_batch),
                         [](const auto& info) { return "Batch" + std::to_string(info.param); });

}  // namespace
}  // namespace e2e
