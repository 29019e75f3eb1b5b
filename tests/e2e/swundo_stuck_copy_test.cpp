// swundo restore that fails after it has put a group's killed messages back,
// when their kept copy cannot be removed: the restore goes no further, and
// the next restore finishes it, every message back exactly once.
#include <cstdlib>
#include <string>

#include "child.h"
#include "group_files.h"
#include "harness.h"

namespace e2e {
namespace {

class SwundoKeptCopyStuck : public TempDrive {
protected:
    RunOptions options() const {
        RunOptions o;
        o.cwd = "news";
        o.env = {{"SIFTWEED_STATE_DIR", path(".state").string()}, {"ASAN_OPTIONS", "detect_leaks=0"}};
        return o;
    }
};

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(SwundoKeptCopyStuck, AKeptCopyThatCannotBeRemovedStopsTheRestoreAndTheNextFinishesIt) {
    if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed; skipped";
    fs::create_directories(path("news"));
    write("news/siftweed.dat", crlf({std::string(kill_text)}));
    write("news/siftweed.grp", crlf({"alpha.dlu", "beta.dlu"}));
    const GroupText alpha = message_group(6, 3, 20, 2);
    const GroupText beta = message_group(4, 3, 20, 2);
    write("news/alpha.dlu", alpha.before);
    write("news/beta.dlu", beta.before);
    ASSERT_EQ(siftweed({"-LW"}, options()).status, 0);
    ASSERT_TRUE(read("news/alpha.dlu") == alpha.after);

    // The first removal of a kept copy fails, after alpha.dlu's messages
    // are back.
    const RunResult failed = run("/usr/bin/strace", {"-f", "-qq", "-o", "/dev/null", "-e",
                                                     "inject=unlinkat:error=EIO:when=1", SWUNDO_BIN, "restore", "last"},
                                 options());
    EXPECT_EQ(failed.status, 1) << failed.screen << failed.errors;
    const RunResult finished = swundo({"restore", "last"}, options());
    EXPECT_EQ(finished.status, 0) << finished.screen << finished.errors;

    for (const auto& [name, text] : {std::pair{"news/alpha.dlu", alpha}, std::pair{"news/beta.dlu", beta}}) {
        const std::string now = read(name);
        for (int m = 2; m <= 6; m += 2) {
            const std::string killed = "Message " + std::to_string(m) + " line 1 KILLME";
            if (count_of(text.before, killed) == 0) continue;
            EXPECT_EQ(count_of(now, killed), 1u) << name << ": " << killed;
        }
    }
}

}  // namespace
}  // namespace e2e
