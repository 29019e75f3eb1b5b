// swundo restore of a run that was killed (SIGKILL, injected by strace)
// after its store had kept what it took away and before the group file was
// replaced or the small file deleted: what is still in the work directory
// is not put back a second time, what is missing is put back once, and
// swundo says in words which files the run never replaced or deleted.
// A store without the record of the group file read restores as before,
// and a forged record can only keep units out of a group file.
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

// What is done to the work directory between the killed run and the restore.
enum class Meanwhile {
    nothing,
    appended,     // a message appended to the group file in place
    copied,       // the group file replaced by a copy of itself (a new inode)
    filtered,     // a second run of siftweed, not stopped
};

struct CrashCase {
    const char* name;
    const char* call;    // the system call the run is killed at
    const char* target;  // the file of the work directory it names last
    Meanwhile meanwhile;
    // The group files the restore says the run never replaced, and the
    // deleted files it says the run never deleted.
    std::set<std::string> never_replaced;
    std::set<std::string> never_deleted;
};

void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.name; }

std::string tag(const std::string& group, int i) { return "TAG-" + group + "-" + std::to_string(i) + "-END"; }

std::string message(const std::string& tagged, bool killed) {
    return "From: someone@example.org\r\nSubject: " + tagged + "\r\n\r\n" +
           (killed ? "this one says KILLME\r\n" : "a line that stays\r\n") + ".\r\n";
}

class CrashedRunDrive : public TempDrive {
protected:
    RunOptions options() const {
        RunOptions o;
        o.cwd = "news";
        o.env = {{"ASAN_OPTIONS", "detect_leaks=0"}};
        return o;
    }

    // alpha.dlu and mail.udr lose some of their messages and lines;
    // beta.dlu is left with less than 11 bytes and deleted.
    void lay_out() {
        fs::remove_all(path("news"));
        fs::remove_all(state_dir());
        fs::create_directories(path("news"));
        std::string alpha, mail;
        for (int i = 1; i <= 6; ++i) alpha += message(tag("alpha", i), i % 2 == 0);
        for (int i = 1; i <= 8; ++i) mail += "mail line " + tag("mail", i) + (i % 3 == 0 ? " KILLME" : "") + "\r\n";
        write("news/alpha.dlu", alpha);
        write("news/mail.udr", mail);
        write("news/beta.dlu", message(tag("beta", 1), true) + ".\r\n");
        write("news/siftweed.dat", crlf({"KILLME"}));
        write("news/siftweed.grp", crlf({"alpha.dlu", "mail.udr", "beta.dlu"}));
        tags_ = {};
        for (int i = 1; i <= 6; ++i) tags_.insert(tag("alpha", i));
        for (int i = 1; i <= 8; ++i) tags_.insert(tag("mail", i));
        tags_.insert(tag("beta", 1));
    }

    // Which call of `call` names `target` last: counted in a run traced
    // from the same start.
    int ordinal_of(const std::string& call, const std::string& target) {
        lay_out();
        const fs::path trace = path("trace");
        run("/usr/bin/strace", {"-f", "-qq", "-o", trace.string(), "-e", "trace=" + call, SIFTWEED_BIN, "-LW"},
            options());
        std::ifstream in(trace);
        const std::string named = "\"" + path("news/" + target).string() + "\")";
        int n = 0;
        for (std::string line; std::getline(in, line);) {
            const std::size_t at = line.find(call + "(");
            if (at == std::string::npos || (at > 0 && line[at - 1] != ' ') || line.find("resumed>") != std::string::npos)
                continue;
            ++n;
            if (line.find(named) != std::string::npos) return n;
        }
        return 0;
    }

    std::vector<std::string> run_ids() const {
        std::vector<std::string> ids;
        for (const auto& e : fs::directory_iterator(state_dir() / "killed")) ids.push_back(e.path().filename());
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // How often each tag stands in the files of the work directory; the
    // work file and the spill file a killed run leaves are emptied by the
    // next run and hold nothing for the user.
    std::map<std::string, int> tags_in_work() const {
        std::map<std::string, int> found;
        for (const auto& e : fs::directory_iterator(path("news"))) {
            const std::string name = e.path().filename().string();
            if (name == "killwork.zzz" || name == "siftweed.tmp" || name.starts_with(".")) continue;
            std::ifstream in(e.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            const std::string text = bytes.str();
            for (const std::string& t : tags_)
                for (std::size_t at = text.find(t); at != std::string::npos; at = text.find(t, at + 1)) ++found[t];
        }
        return found;
    }

    std::set<std::string> tags_;
};

class SwundoAfterACrash : public CrashedRunDrive, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(SwundoAfterACrash, PutsBackOnlyWhatIsMissing) {
    if (!have_strace()) GTEST_SKIP() << "strace is not installed; skipped";
    const CrashCase& c = GetParam();
    const int when = ordinal_of(c.call, c.target);
    ASSERT_GT(when, 0) << "no " << c.call << " of " << c.target;

    lay_out();
    const RunResult killed = run("/usr/bin/strace",
                                 {"-f", "-qq", "-o", "/dev/null", "-e",
                                  "inject=" + std::string(c.call) + ":signal=KILL:when=" + std::to_string(when),
                                  SIFTWEED_BIN, "-LW"},
                                 options());
    ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.screen << killed.errors;
    ASSERT_TRUE(exists("news/" + std::string(c.target))) << "the run took " << c.target << " away";
    const std::vector<std::string> ids = run_ids();
    ASSERT_EQ(ids.size(), 1u);

    const std::string added = tag("added", 1);
    switch (c.meanwhile) {
        case Meanwhile::nothing: break;
        case Meanwhile::appended: {
            tags_.insert(added);
            std::ofstream(path("news/alpha.dlu"), std::ios::binary | std::ios::app) << message(added, false);
            break;
        }
        case Meanwhile::copied: {
            const std::string text = read("news/alpha.dlu");
            write("news/alpha.copy", text);
            fs::rename(path("news/alpha.copy"), path("news/alpha.dlu"));
            break;
        }
        case Meanwhile::filtered: {
            ASSERT_EQ(siftweed({"-LW"}, options()).status, 0);
            // What the second run took away of the groups the first never
            // reached stays in the second run's store.
            std::erase_if(tags_, [](const std::string& t) { return !t.starts_with("TAG-alpha-"); });
            break;
        }
    }

    const RunResult restored = swundo({"restore", ids[0]}, options());
    EXPECT_EQ(restored.status, 0) << restored.screen << restored.errors;
    for (const auto& [t, n] : tags_in_work()) EXPECT_EQ(n, 1) << t << "\n" << restored.screen << restored.errors;
    EXPECT_EQ(tags_in_work().size(), tags_.size()) << restored.screen << restored.errors;

    for (const char* group : {"alpha.dlu", "mail.udr", "beta.dlu"}) {
        const bool told = restored.screen.find(std::string(group) + ": the run never replaced") != std::string::npos;
        EXPECT_EQ(told, c.never_replaced.count(group) == 1) << group << "\n" << restored.screen;
        const bool deleted = restored.screen.find(std::string(group) + ": the run never deleted") != std::string::npos;
        EXPECT_EQ(deleted, c.never_deleted.count(group) == 1) << group << "\n" << restored.screen;
    }

    // The next restore finds nothing more to put back.
    const RunResult again = swundo({"restore", ids[0]}, options());
    EXPECT_EQ(again.status, 0) << again.screen << again.errors;
    for (const auto& [t, n] : tags_in_work()) EXPECT_EQ(n, 1) << t << " after a second restore\n" << again.screen;
}

INSTANTIATE_TEST_SUITE_P(Crash, SwundoAfterACrash, ::testing::Values(
    CrashCase{"AtTheReplacementOfAMessageGroup", "rename", "alpha.dlu", Meanwhile::nothing, {"alpha.dlu"}, {}},
    CrashCase{"AtTheReplacementOfALineGroup", "rename", "mail.udr", Meanwhile::nothing, {"mail.udr"}, {}},
    CrashCase{"ThenAMessageAppended", "rename", "alpha.dlu", Meanwhile::appended, {"alpha.dlu"}, {}},
    CrashCase{"ThenTheGroupFileCopied", "rename", "alpha.dlu", Meanwhile::copied, {"alpha.dlu"}, {}},
    CrashCase{"ThenFilteredAgain", "rename", "alpha.dlu", Meanwhile::filtered, {}, {}},
    CrashCase{"AtTheDeletionOfASmallFile", "unlink", "beta.dlu", Meanwhile::nothing, {}, {"beta.dlu"}}),
    [](const ::testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.name); });

// The index of each group with its record of the group file read rewritten
// by `edit` (which gets the record's line, or "" when there is none, and the
// group's name), as an older siftweed or a forger would leave it.
class SwundoGroupRecords : public CrashedRunDrive {
protected:
    template <class Edit>
    void rewrite_records(Edit edit) {
        for (const auto& e : fs::directory_iterator(state_dir() / "killed" / run_ids().at(0) / "index")) {
            std::ifstream in(e.path(), std::ios::binary);
            std::string kept, original;
            for (std::string line; std::getline(in, line);)
                (line.starts_with("original\t") ? original : kept) += line + "\n";
            in.close();
            std::ofstream(e.path(), std::ios::binary | std::ios::trunc) << kept << edit(original, e.path().filename().string());
        }
    }
};

TEST_F(SwundoGroupRecords, AStoreWithoutThemRestoresAsBefore) {
    lay_out();
    ASSERT_EQ(siftweed({"-LW"}, options()).status, 0);
    rewrite_records([](const std::string&, const std::string&) { return std::string(); });
    const RunResult restored = swundo({"restore", "last"}, options());
    EXPECT_EQ(restored.status, 0) << restored.screen << restored.errors;
    EXPECT_NE(restored.screen.find("restored 3 killed messages"), std::string::npos) << restored.screen;
    EXPECT_NE(restored.screen.find("restored 2 killed lines"), std::string::npos) << restored.screen;
    for (const auto& [t, n] : tags_in_work()) EXPECT_EQ(n, 1) << t;
    EXPECT_EQ(tags_in_work().size(), tags_.size());
}

// A record made to match the replaced group file keeps its units out of it
// (less is put back, and the file is left as it is); one that names places
// no file has puts back as before.
TEST_F(SwundoGroupRecords, AForgedOneOnlyPutsBackLess) {
    lay_out();
    ASSERT_EQ(siftweed({"-LW"}, options()).status, 0);
    const std::string alpha = read("news/alpha.dlu");
    struct stat st {};
    ASSERT_EQ(::stat(path("news/alpha.dlu").c_str(), &st), 0);
    const auto ns = [](const timespec& t) { return std::to_string(std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec); };
    rewrite_records([&](const std::string&, const std::string& group) {
        if (group == "alpha.dlu")
            return "original\t" + std::to_string(st.st_dev) + "\t" + std::to_string(st.st_ino) + "\t" +
                   std::to_string(st.st_size) + "\t" + ns(st.st_mtim) + "\t" + ns(st.st_ctim) + "\t0\n";
        return std::string("original\t1\t2\t3\t4\t5\t9223372036854775000\n");
    });
    const RunResult restored = swundo({"restore", "last"}, options());
    EXPECT_EQ(restored.status, 0) << restored.screen << restored.errors;
    EXPECT_TRUE(read("news/alpha.dlu") == alpha) << "alpha.dlu was written";
    EXPECT_NE(restored.screen.find("alpha.dlu: the run never replaced"), std::string::npos) << restored.screen;
    EXPECT_NE(restored.screen.find("restored 2 killed lines"), std::string::npos) << restored.screen;
    const std::map<std::string, int> found = tags_in_work();
    // alpha.dlu's killed messages (its even ones) stay in the store alone.
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(found.count(tag("alpha", i)), i % 2 == 0 ? 0u : 1u) << i;
    for (const std::string& t : tags_) {
        if (t.starts_with("TAG-alpha-")) continue;
        EXPECT_EQ(found.count(t) ? found.at(t) : 0, 1) << t;
    }
}

}  // namespace
}  // namespace e2e
