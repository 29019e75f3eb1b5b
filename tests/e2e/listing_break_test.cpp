// A break (SIGINT) while the group list's wildcard entries are listed
// through the command interpreter: the run ends with 130 and leaves no
// listing file "siftweed.tmp" behind.
#include <signal.h>

#include <cstdlib>
#include <string>

#include "child.h"
#include "group_files.h"
#include "harness.h"

namespace e2e {
namespace {

class ListingBreak : public TempDrive {};

TEST_F(ListingBreak, LeavesNoListingFile) {
    if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed; skipped";
    for (const char* dir : {"HOME", "NEWS"}) fs::create_directories(path(dir));
    write("HOME/siftweed.dat", crlf({std::string(kill_text)}));
    write("HOME/siftweed.grp", crlf({"*.dlu"}));
    for (const char* name : {"NEWS/a.dlu", "NEWS/b.dlu"}) write(name, crlf({"From: a", "", "body", "."}));
    const std::string listing = path("HOME/siftweed.tmp").string();
    // The break comes as the listing is opened to be read.
    Child run(Launch{.binary = "/usr/bin/strace",
                     .args = {"-f", "-qq", "-o", "/dev/null", "-P", listing, "-e", "inject=openat:signal=INT:when=1",
                              SIFTWEED_BIN, "-LW", "-HIST", "DIR[\\NEWS]"},
                     .drive = root_,
                     .cwd = path("HOME"),
                     .screen_file = path("screen"),
                     .env = {{"SIFTWEED_STATE_DIR", path(".state").string()},
                             {"ASAN_OPTIONS", "detect_leaks=0"}}});
    const Ended ended = run.wait();

    EXPECT_EQ(ended.status, 128 + SIGINT);
    EXPECT_FALSE(fs::exists(fs::symlink_status(path("HOME/siftweed.tmp")))) << "the listing was left";
}

}  // namespace
}  // namespace e2e
