// The host-file layer: new outputs put in place whole, never through a link,
// with the replaced file's permissions and owner; the access check; locks;
// and the error numbers of failed reads and writes.
#include "host/host_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "errors/error.h"
#include "raised.h"
#include "temp_dir.h"

namespace dos::host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The directory iterator gives entries in no fixed order, so the names are sorted. Whole lists can
// then be compared, and a name starting with '.' comes ahead of "out", which the discard test
// relies on.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void write_text(const NewFile& file, const std::string& text) { write_all(file.fd(), text.data(), text.size()); }

// What stands under "out" in a scratch directory before a new output takes
// the name; "outside" is a file in another directory that must never change.
struct Before {
    const char* name;
    std::function<void(const testutil::TempDir& dir, const testutil::TempDir& other)> lay_out;
};

void PrintTo(const Before& b, std::ostream* os) { *os << b.name; }

class NewOutput : public ::testing::TestWithParam<Before> {
protected:
    // The outside file is written before the layout runs, because the hard-link layout needs an
    // existing file to link to.
    void SetUp() override {
        other.write("outside", "outside text");
        GetParam().lay_out(dir, other);
    }
    testutil::TempDir dir;
    testutil::TempDir other;
};

TEST_P(NewOutput, TakesTheNameWholeAtCommitAndLeavesEveryOtherFileAlone) {
    NewFile out = NewFile::create(dir.file("out"));
    write_text(out, "new text");
    // The entry itself is asked for, without following a link. A check that followed the dangling
    // link would report no file although the name is taken.
    const bool had_name = fs::exists(fs::symlink_status(dir.file("out")));
    if (had_name) {
        EXPECT_NE(dir.read("out"), "new text") << "nothing reaches the name before the commit";
    }
    out.commit(Durability::synced);

    EXPECT_EQ(dir.read("out"), "new text");
    // Following a link would show a regular file even if the commit had written through it, so the
    // entry itself is examined here too.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.file("out"))));
    // In the hard-link case the name starts as one of two names of the outside file, with a count
    // of 2. A count of 1 shows that the name now stands for a new file, not for the old one
    // rewritten.
    EXPECT_EQ(fs::hard_link_count(dir.file("out")), 1u);
    EXPECT_EQ(other.read("outside"), "outside text");
    // The dangling link points to "nowhere" in this directory. Creating a file through that link
    // would add a second name to the list.
    EXPECT_EQ(names_in(other.path()), std::vector<std::string>{"outside"});
}

TEST_P(NewOutput, DiscardedLeavesTheNameAsItWasAndNothingBehind) {
    const bool had_name = fs::exists(fs::symlink_status(dir.file("out")));
    const auto before = names_in(dir.path());
    {
        // The inner block ends the life of the new file without a commit, so the checks after it
        // see what its destructor leaves.
        NewFile out = NewFile::create(dir.file("out"));
        write_text(out, "new text");
        // The count goes from 0 to 1 when there was no file, and from 1 to 2 when "out" existed:
        // the text waits beside the final name, in the same directory.
        EXPECT_EQ(names_in(dir.path()).size(), before.size() + 1) << "one hidden new file";
        EXPECT_EQ(names_in(dir.path()).front().front(), '.') << "its name is hidden";
    }  // not committed
    EXPECT_EQ(names_in(dir.path()), before);
    EXPECT_EQ(fs::exists(fs::symlink_status(dir.file("out"))), had_name);
    EXPECT_EQ(other.read("outside"), "outside text");
}

// The layouts differ in what writing straight to "out" would hit: nothing, the file itself, a file
// elsewhere, a missing file elsewhere, or a file that has a second name.
INSTANTIATE_TEST_SUITE_P(HostFiles, NewOutput, ::testing::Values(
    Before{"NoFile", [](const auto&, const auto&) {}},
    Before{"OrdinaryFile", [](const auto& dir, const auto&) { dir.write("out", "old text"); }},
    Before{"LinkToAFileElsewhere",
           [](const auto& dir, const auto& other) { fs::create_symlink(other.file("outside"), dir.file("out")); }},
    Before{"DanglingLink", [](const auto& dir, const auto& other) {
               fs::create_symlink(other.file("nowhere"), dir.file("out"));
           }},
    Before{"HardLinkedFile",
           [](const auto& dir, const auto& other) { fs::create_hard_link(other.file("outside"), dir.file("out")); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostFiles, CommitGivesTheNewFileThePermissionsOfTheOneItReplaces) {
    testutil::TempDir dir;
    // chmod sets these bits exactly, while a mode given at creation is cut by the umask. 0604
    // gives others more than the group, and 0755 has execute bits, so a fixed default mode would
    // not pass. Each mode keeps the owner's write bit, so the next pass can write the file again.
    for (const mode_t mode : {0600, 0640, 0604, 0755}) {
        dir.write("out", "old");
        ::chmod(dir.file("out").c_str(), mode);
        NewFile out = NewFile::create(dir.file("out"));
        out.commit(Durability::scratch);
        const auto st = entry_status(dir.file("out"));
        ASSERT_TRUE(st);
        EXPECT_EQ(st->mode, mode);
    }
}

TEST(HostFiles, ReplaceKeepsPermissionsAndOwnerOfTheReplacedFile) {
    testutil::TempDir dir;
    dir.write("group", "old");
    dir.write("work", "new");
    ::chmod(dir.file("group").c_str(), 0640);
    // Giving a file to another owner takes privilege. Without root both files come from the same
    // user, and the owner check below then holds without any change of owner.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(dir.file("group").c_str(), 65534, 65534), 0);
    }
    // The status is taken before the replacement, because afterwards the name leads to the new
    // file.
    const auto old = entry_status(dir.file("group"));

    replace(dir.file("work"), dir.file("group"), Durability::synced);

    const auto now = entry_status(dir.file("group"));
    ASSERT_TRUE(now);
    EXPECT_EQ(dir.read("group"), "new");
    EXPECT_EQ(now->mode, 0640u);
    EXPECT_EQ(now->owner, old->owner);
    EXPECT_EQ(now->group, old->group);
    // The work file moves to the new name; a copy would leave this one behind.
    EXPECT_FALSE(fs::exists(dir.file("work")));
}

struct Target {
    const char* name;
    std::function<void(const testutil::TempDir&)> lay_out;
    // 0 stands for no error, where the output may go ahead.
    int error;  // of check_may_replace
};

void PrintTo(const Target& t, std::ostream* os) { *os << t.name; }

class MayReplace : public ::testing::TestWithParam<Target> {};

TEST_P(MayReplace, RefusesWhatAnOutputMayNotTakeOver) {
    testutil::TempDir dir;
    GetParam().lay_out(dir);
    // A symbolic link passes whatever it points to, because a new output takes the place of the
    // link and does not write to its target. A directory or a pipe under the name is refused.
    EXPECT_EQ(testutil::error_raised_by([&] { check_may_replace(dir.file("out")); }), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(HostFiles, MayReplace, ::testing::Values(
    Target{"NoFile", [](const auto&) {}, 0},
    Target{"WritableFile", [](const auto& dir) { dir.write("out", "x"); }, 0},
    Target{"LeftoverLink", [](const auto& dir) { fs::create_symlink("/etc/passwd", dir.file("out")); }, 0},
    Target{"ReadOnlyFile", [](const auto& dir) {
               // The text is written first, since a file with mode 0444 could not be opened for
               // writing by an ordinary user.
               dir.write("out", "x");
               ::chmod(dir.file("out").c_str(), 0444);
           }, err::path_file_access_error},
    Target{"Directory", [](const auto& dir) { fs::create_directory(dir.file("out")); }, err::path_file_access_error},
    Target{"NamedPipe", [](const auto& dir) { ::mkfifo(dir.file("out").c_str(), 0644); },
           err::path_file_access_error}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostFiles, ALockIsHadByOneHolderAtATime) {
    testutil::TempDir dir;
    std::optional<Lock> first = Lock::on_path(dir.path().string(), 0ms, {});
    ASSERT_TRUE(first);
    int tries = 0;
    // The second request comes from the same process, so the lock has to shut out its own process
    // too. POSIX record locks taken with fcntl would let this request through.
    EXPECT_FALSE(Lock::on_path(dir.path().string(), 120ms, [&] { ++tries; }));
    EXPECT_GT(tries, 0) << "the waiting caller is asked between tries";
    // Destroying the Lock object releases the lock, so the request after it succeeds without
    // waiting.
    first.reset();
    EXPECT_TRUE(Lock::on_path(dir.path().string(), 0ms, {}));
}

TEST(HostFiles, WaitingForALockEndsWhenTheCallerGivesUp) {
    testutil::TempDir dir;
    std::optional<Lock> held = Lock::on_path(dir.path().string(), 0ms, {});
    // A type local to the test cannot come from anywhere else, so catching it proves that the
    // callback's own exception passed through the wait. With a limit of one hour, the test ends
    // quickly only for that reason.
    struct GiveUp {};
    EXPECT_THROW(Lock::on_path(dir.path().string(), std::chrono::hours(1), [] { throw GiveUp{}; }), GiveUp);
}

struct ErrnoCase {
    int errno_value;
    int read_error;
    int write_error;
};

// EIO, ENOSPC, ...
std::string case_name(const ErrnoCase& c) { return strerrorname_np(c.errno_value); }
void PrintTo(const ErrnoCase& c, std::ostream* os) { *os << case_name(c); }

class IoErrors : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(IoErrors, MapToTheirErrorNumbers) {
    EXPECT_EQ(error_for_read_errno(GetParam().errno_value), GetParam().read_error);
    EXPECT_EQ(error_for_write_errno(GetParam().errno_value), GetParam().write_error);
}

// The direction matters for the same errno: ENOSPC, EDQUOT and EFBIG mean a full disk when writing
// but a media error when reading. EIO gives the same number both ways.
INSTANTIATE_TEST_SUITE_P(HostFiles, IoErrors, ::testing::Values(
    ErrnoCase{EIO, err::device_io_error, err::device_io_error},
    ErrnoCase{ENOSPC, err::disk_media_error, err::disk_full},
    ErrnoCase{EDQUOT, err::disk_media_error, err::disk_full},
    ErrnoCase{EFBIG, err::disk_media_error, err::disk_full},
    ErrnoCase{EBADF, err::disk_media_error, err::path_file_access_error}),
    [](const auto& info) { return case_name(info.param); });

// Where a path really leads: every link resolved, "." and ".." taken, and
// nothing for a path that leads nowhere (a missing name, a dangling link).
struct ResolvedCase {
    const char* name;
    const char* path;      // in a scratch directory holding real/, real/inner/, file and links
    const char* resolved;  // under the scratch directory's real path; nullptr: none
};
void PrintTo(const ResolvedCase& c, std::ostream* os) { *os << c.name; }

class ResolvedPaths : public ::testing::TestWithParam<ResolvedCase> {};

TEST_P(ResolvedPaths, FollowEveryLink) {
    testutil::TempDir dir;
    // The scratch directory may itself lie behind a link, so expected paths are built from its
    // canonical form, while the path under test starts from the unresolved one.
    const fs::path root = fs::canonical(dir.path());
    fs::create_directories(root / "real/inner");
    dir.write("file", "x");
    fs::create_directory_symlink(root / "real", root / "to_real");
    // A relative link target counts from the directory holding the link, so to_inner leads to
    // to_real/inner and from there to real/inner: two links for one name.
    fs::create_directory_symlink("to_real/inner", root / "to_inner");
    fs::create_symlink("missing", root / "dangling");
    const std::optional<ResolvedPath> got = resolved_path((dir.path() / GetParam().path).string());
    if (!GetParam().resolved) {
        EXPECT_FALSE(got) << got->path;
        return;
    }
    ASSERT_TRUE(got);
    const fs::path expected = (root / GetParam().resolved).lexically_normal();
    EXPECT_EQ(got->path, expected.string());
    // Device and inode together identify a file, so they are compared with what stat reports for
    // the expected path.
    struct stat st {};
    ASSERT_EQ(::stat(expected.c_str(), &st), 0);
    EXPECT_EQ(got->device, st.st_dev);
    EXPECT_EQ(got->inode, st.st_ino);
}

// "to_inner/.." tells real resolution from text editing. Striking out the last two parts as text
// would give the scratch root, but the link leads to real/inner, whose parent is real.
INSTANTIATE_TEST_SUITE_P(HostFiles, ResolvedPaths, ::testing::Values(
    ResolvedCase{"Directory", "real/inner", "real/inner"},
    ResolvedCase{"File", "file", "file"},
    ResolvedCase{"LinkToDirectory", "to_real", "real"},
    ResolvedCase{"LinkOnTheWay", "to_real/inner", "real/inner"},
    ResolvedCase{"LinkToALink", "to_inner", "real/inner"},
    ResolvedCase{"DotDotAfterALink", "to_inner/..", "real"},
    ResolvedCase{"Missing", "real/none", nullptr},
    ResolvedCase{"DanglingLink", "dangling", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dos::host
