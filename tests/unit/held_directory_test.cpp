// Held directories: one-component names only, nothing reached through a
// link, and a tree removed without leaving the directory.
#include "host/held_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "raised.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using dos::host::HeldDirectory;

struct NameCase {
    const char* name;
    std::string text;
    bool plain;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class PlainName : public ::testing::TestWithParam<NameCase> {};

TEST_P(PlainName, IsOneEntry) { EXPECT_EQ(dos::host::is_plain_name(GetParam().text), GetParam().plain); }

INSTANTIATE_TEST_SUITE_P(Names, PlainName,
                         ::testing::Values(NameCase{"Plain", "comp.dlu", true}, NameCase{"Hidden", ".comp.dlu.new", true},
                                           NameCase{"Empty", "", false}, NameCase{"Dot", ".", false},
                                           NameCase{"DotDot", "..", false}, NameCase{"Separator", "a/b", false},
                                           NameCase{"Absolute", "/etc", false},
                                           NameCase{"Zero", std::string("a\0b", 3), false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HeldDirectory, ReachesNothingThroughALink) {
    const testutil::TempDir dir;
    fs::create_directories(dir.path() / "real/sub");
    dir.write("real/file", "text");
    dir.write("secret", "secret");
    fs::create_directory_symlink(dir.path() / "real", dir.path() / "linked");
    fs::create_symlink(dir.path() / "secret", dir.path() / "real/link");
    ::mkfifo(dir.file("real/pipe").c_str(), 0600);

    EXPECT_NE(testutil::error_raised_by([&] { HeldDirectory::open(dir.file("linked")); }), 0);
    EXPECT_NE(testutil::error_raised_by([&] { HeldDirectory::open_without_links(dir.file("linked/sub")); }), 0);
    EXPECT_EQ(testutil::error_raised_by([&] { HeldDirectory::open_without_links(dir.file("real/sub")); }), 0);
    const HeldDirectory real = HeldDirectory::open(dir.file("real"));
    EXPECT_EQ(testutil::error_raised_by([&] { real.read_file("link"); }), dos::err::file_not_found);
    EXPECT_EQ(testutil::error_raised_by([&] { real.read_file("pipe"); }), dos::err::file_not_found);
    EXPECT_EQ(testutil::error_raised_by([&] { real.append_file("link"); }), dos::err::file_not_found);
    EXPECT_NE(testutil::error_raised_by([&] { real.directory("link"); }), 0);
    EXPECT_NE(testutil::error_raised_by([&] { real.read_file("../secret"); }), 0);
    EXPECT_EQ(testutil::error_raised_by([&] { real.read_file("file"); }), 0);
    EXPECT_EQ(dir.read("secret"), "secret");
}

TEST(HeldDirectory, RemovesATreeWithoutFollowingItsLinks) {
    const testutil::TempDir dir;
    fs::create_directories(dir.path() / "outside/deep");
    dir.write("outside/deep/kept", "kept");
    fs::create_directories(dir.path() / "state/run/sub");
    dir.write("state/run/sub/file", "x");
    fs::create_directory_symlink(dir.path() / "outside", dir.path() / "state/run/into");
    fs::create_directory_symlink(dir.path() / "outside", dir.path() / "state/run/sub/deeper");

    HeldDirectory::open(dir.file("state")).remove_tree("run");

    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "state/run")));
    EXPECT_EQ(dir.read("outside/deep/kept"), "kept");
}

}  // namespace
