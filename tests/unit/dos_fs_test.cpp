// The DOS file system on a scratch tree of mixed-case names: the drive
// table, case-insensitive resolution, wildcard searches, deletion, renaming,
// directory changes and the start of another program.
#include "dos/dos_fs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "dos/channel_table.h"
#include "errors/error.h"
#include "dos/interpreter.h"
#include "program/exec_program.h"
#include "temp_dir.h"

namespace dos {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps "\r\n" pairs as they are on disk, which the listing comparison further down
// depends on. A file that cannot be opened gives an empty string, not an error.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Returns an empty string when getcwd fails. TearDown reads that as "nothing saved" and leaves the
// working directory alone.
std::string current_working_directory() {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

// The error number an operation raises, or nullopt when it raises none.
template <class F>
std::optional<int> error_of(F&& operation) {
    // Only BasicError is turned into a number. Any other exception passes through and fails the
    // calling test, and an operation that finishes normally gives nullopt, which never equals an
    // expected number.
    try {
        operation();
    } catch (const BasicError& e) {
        return e.number;
    }
    return std::nullopt;
}

// Scratch tree, drive C: at <root>/c and D: at <root>/d, working directory
// C:\NEWS:
//   c/NEWS/    Alt.Dlu Zed.dlu comp.dlu misc.DLU notes.txt .hidden.dlu SubDir.dlu/
//   c/LW/      READER.EXE
//   c/Mix/     Readme.TXT README.txt readme.Txt (created in this order)
//   d/Spool/   READER.EXE
class DosFs : public ::testing::Test {
protected:
    void SetUp() override {
        // The root is made canonical because getcwd reports a path without symbolic links. If the
        // scratch directory were reached through a link, comparing current_working_directory()
        // with host(...) would fail.
        root_ = fs::canonical(temp_.path()).string();
        for (const char* dir : {"c/NEWS/SubDir.dlu", "c/LW", "c/Mix", "d/Spool"})
            fs::create_directories(fs::path(root_) / dir);
        // The three names in c/Mix differ only in case, so the tree needs a host file system that
        // tells case apart. Their creation order differs from byte order (README.txt, Readme.TXT,
        // readme.Txt), so a lookup that merely took the oldest entry would be noticed.
        for (const char* file :
             {"c/NEWS/Alt.Dlu", "c/NEWS/Zed.dlu", "c/NEWS/comp.dlu", "c/NEWS/misc.DLU",
              "c/NEWS/notes.txt", "c/NEWS/.hidden.dlu", "c/LW/READER.EXE", "c/Mix/Readme.TXT",
              "c/Mix/README.txt", "c/Mix/readme.Txt", "d/Spool/READER.EXE"})
            temp_.write(file, file);
        // Has to be saved before the chdir below, since TearDown returns to this directory.
        saved_cwd_ = current_working_directory();
        ASSERT_EQ(chdir(host("c/NEWS").c_str()), 0);
        fs_.emplace(std::map<char, std::string>{{'C', host("c")}, {'D', host("d")}},
                    host("c/NEWS"));
    }

    // Runs before the members are destroyed, so the process has already left the scratch tree when
    // temp_ goes away.
    void TearDown() override {
        if (!saved_cwd_.empty()) {
            EXPECT_EQ(chdir(saved_cwd_.c_str()), 0);
        }
    }

    // Joins text only and does not check that the path exists, so it also serves for files a test
    // expects to be missing. An empty argument gives the root without a trailing slash.
    std::string host(const std::string& relative) const {
        return relative.empty() ? root_ : root_ + "/" + relative;
    }

    // Valid only once SetUp has filled fs_.
    DosFileSystem& dfs() { return *fs_; }

    testutil::TempDir temp_;
    std::string root_;
    std::string saved_cwd_;
    // Optional because the constructor needs host paths that are known only after SetUp has built
    // the tree.
    std::optional<DosFileSystem> fs_;
};

// --- errno mapping ----------------------------------------------------------

struct ErrnoCase {
    int errno_value;
    // Tells apart a missing file from a missing directory: ENOENT is 53 with false and 76 with
    // true.
    bool on_directory;
    int number;
};

// ENOENT_on_a_file, ENOENT_on_a_directory, ...
std::string case_name(const ErrnoCase& c) {
    // strerrorname_np returns null for a number it does not know, and a string cannot be built
    // from null, so each row must use an errno value the C library can name. The result holds only
    // letters, digits and underscores, as a test name requires.
    return std::string(strerrorname_np(c.errno_value)) + (c.on_directory ? "_on_a_directory" : "_on_a_file");
}
// GoogleTest finds this through the argument's namespace and prints the readable name in place of
// the raw bytes of the struct.
void PrintTo(const ErrnoCase& c, std::ostream* os) { *os << case_name(c); }

// Derives from the plain parameterized fixture, not from DosFs, because the mapping needs no
// scratch tree.
class ErrorForErrno : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(ErrorForErrno, MapsToDosNumber) {
    const ErrnoCase& c = GetParam();
    EXPECT_EQ(error_for_errno(c.errno_value, c.on_directory), c.number)
        << "errno " << c.errno_value << (c.on_directory ? " on a directory" : "");
}

// Several errno values share one number: EACCES, EPERM, EROFS, EBUSY and EISDIR all give 75,
// ENOSPC and EDQUOT give 61, EMFILE and ENFILE give 67. Test names come from the errno value and
// the flag, so the same pair must not be listed twice.
INSTANTIATE_TEST_SUITE_P(
    Errnos, ErrorForErrno,
    ::testing::Values(
        ErrnoCase{ENOENT, false, 53}, ErrnoCase{ENOENT, true, 76}, ErrnoCase{ENOTDIR, true, 76},
        ErrnoCase{EACCES, false, 75}, ErrnoCase{EPERM, false, 75}, ErrnoCase{EROFS, false, 75},
        ErrnoCase{ENOSPC, false, 61}, ErrnoCase{EDQUOT, false, 61}, ErrnoCase{EMFILE, false, 67},
        ErrnoCase{ENFILE, false, 67}, ErrnoCase{EEXIST, false, 58}, ErrnoCase{EXDEV, false, 74},
        ErrnoCase{EIO, false, 57}, ErrnoCase{EBUSY, false, 75}, ErrnoCase{EISDIR, false, 75}),
    [](const auto& info) { return case_name(info.param); });

// --- resolution -------------------------------------------------------------

// `expected` is the host path below the scratch root; `error` the number
// raised instead.
struct ResolveCase {
    // Becomes the test name, so it must be unique within its table and made of letters, digits and
    // underscores.
    const char* label;
    const char* name;
    const char* expected;
    // Zero selects the path comparison. With any other value `expected` is not looked at, which is
    // why the error rows leave it empty.
    int error;
};

void PrintTo(const ResolveCase& c, std::ostream* os) { *os << c.label; }

// WithParamInterface adds the parameter to a fixture that is already a test class. Each row is a
// test of its own and gets a fresh tree and a fresh DosFileSystem.
class ResolveExisting : public DosFs, public ::testing::WithParamInterface<ResolveCase> {};

TEST_P(ResolveExisting, FindsEntryOrRaises) {
    const ResolveCase& c = GetParam();
    if (c.error) {
        EXPECT_EQ(error_of([&] { dfs().resolve_existing(c.name); }), c.error) << c.name;
    } else {
        EXPECT_EQ(dfs().resolve_existing(c.name), host(c.expected)) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, ResolveExisting,
    ::testing::Values(
        ResolveCase{"other_case", "C:\\NEWS\\COMP.DLU", "c/NEWS/comp.dlu", 0},
        ResolveCase{"every_component_folded", "c:\\news\\Misc.dlu", "c/NEWS/misc.DLU", 0},
        ResolveCase{"slashes_and_doubled_separators", "C:/News//Comp.Dlu", "c/NEWS/comp.dlu", 0},
        ResolveCase{"blanks_at_both_ends", "  C:\\NEWS\\comp.dlu  ", "c/NEWS/comp.dlu", 0},
        ResolveCase{"leading_separator_is_drive_root", "\\news\\notes.txt", "c/NEWS/notes.txt", 0},
        ResolveCase{"relative_to_working_directory", "COMP.dlu", "c/NEWS/comp.dlu", 0},
        ResolveCase{"drive_relative_to_its_directory", "C:alt.dlu", "c/NEWS/Alt.Dlu", 0},
        ResolveCase{"parent", "..\\lw\\reader.exe", "c/LW/READER.EXE", 0},
        ResolveCase{"parent_stops_at_root", "C:\\..\\..\\NEWS\\comp.dlu", "c/NEWS/comp.dlu", 0},
        ResolveCase{"relative_parent_stops_at_root", "..\\..\\..\\..\\..\\NEWS\\comp.dlu",
                    "c/NEWS/comp.dlu", 0},
        ResolveCase{"exact_match_first", "C:\\Mix\\Readme.TXT", "c/Mix/Readme.TXT", 0},
        ResolveCase{"else_first_in_byte_order", "C:\\Mix\\rEADME.TXT", "c/Mix/README.txt", 0},
        ResolveCase{"byte_order_also_for_capitals", "C:\\MIX\\README.TXT", "c/Mix/README.txt", 0},
        ResolveCase{"directory", "D:\\spool", "d/Spool", 0},
        ResolveCase{"drive_root", "C:\\", "c", 0},
        ResolveCase{"drive_alone_is_its_directory", "D:", "d", 0},
        ResolveCase{"hidden_may_be_opened", "C:\\NEWS\\.HIDDEN.DLU", "c/NEWS/.hidden.dlu", 0},
        ResolveCase{"missing_file", "C:\\NEWS\\nothere.dlu", "", 53},
        ResolveCase{"missing_directory", "C:\\NOPE\\comp.dlu", "", 76},
        ResolveCase{"file_used_as_directory", "C:\\NEWS\\comp.dlu\\x", "", 76},
        ResolveCase{"wildcard_star", "C:\\NEWS\\*.dlu", "", 53},
        ResolveCase{"wildcard_question_mark", "C:\\NEWS\\comp.dl?", "", 53},
        ResolveCase{"unmapped_drive", "E:\\x", "", 71}, ResolveCase{"empty", "", "", 52},
        ResolveCase{"blanks_only", "   ", "", 52}),
    [](const auto& info) { return std::string(info.param.label); });

class ResolveForCreate : public DosFs, public ::testing::WithParamInterface<ResolveCase> {};

// Unlike resolve_existing, a missing last component is no error here: the caller gets the path at
// which the new file would be made. The directories before it must still exist.
TEST_P(ResolveForCreate, TakesExistingEntryElseNameAsWritten) {
    const ResolveCase& c = GetParam();
    if (c.error) {
        EXPECT_EQ(error_of([&] { dfs().resolve_for_create(c.name); }), c.error) << c.name;
    } else {
        EXPECT_EQ(dfs().resolve_for_create(c.name), host(c.expected)) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, ResolveForCreate,
    ::testing::Values(
        ResolveCase{"existing_keeps_its_name", "C:\\NEWS\\COMP.DLU", "c/NEWS/comp.dlu", 0},
        ResolveCase{"existing_first_in_byte_order", "C:\\Mix\\readme.TXT", "c/Mix/README.txt", 0},
        ResolveCase{"new_in_capitals", "c:\\news\\MSGS.001", "c/NEWS/MSGS.001", 0},
        ResolveCase{"new_in_lower_case", "killwork.zzz", "c/NEWS/killwork.zzz", 0},
        ResolveCase{"new_in_mixed_case", "D:\\SPOOL\\Out.Txt", "d/Spool/Out.Txt", 0},
        ResolveCase{"blanks_at_both_ends", " C:\\LW\\lw.chn ", "c/LW/lw.chn", 0},
        ResolveCase{"missing_directory", "C:\\NOPE\\x.txt", "", 76},
        ResolveCase{"wildcard", "C:\\NEWS\\*.zzz", "", 75},
        ResolveCase{"unmapped_drive", "E:x", "", 71}, ResolveCase{"empty", "", "", 52},
        ResolveCase{"directory_only", "C:\\", "", 75}),
    [](const auto& info) { return std::string(info.param.label); });

// --- searches ---------------------------------------------------------------

// `names` are on-disk names in the directory `dir` (below the scratch root).
struct SearchCase {
    const char* label;
    const char* pattern;
    const char* dir;
    std::vector<std::string> names;
    int error;
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.label; }

class MatchingFiles : public DosFs, public ::testing::WithParamInterface<SearchCase> {};

// matching_files returns full host paths, so the expected names are prefixed with the directory's
// on-disk spelling, whatever case the pattern used. The order of the vectors is compared as well.
TEST_P(MatchingFiles, OrdinaryVisibleFilesInByteOrder) {
    const SearchCase& c = GetParam();
    if (c.error) {
        EXPECT_EQ(error_of([&] { dfs().matching_files(c.pattern); }), c.error) << c.pattern;
        return;
    }
    std::vector<std::string> expected;
    for (const auto& n : c.names) expected.push_back(host(c.dir) + "/" + n);
    EXPECT_EQ(dfs().matching_files(c.pattern), expected) << c.pattern;
}

// Zed.dlu comes before comp.dlu because 'Z' (0x5A) is lower than 'c' (0x63). A plain name that is
// hidden, missing or a directory gives an empty result, not an error. A missing directory, or a
// wildcard in the directory part, raises 76.
INSTANTIATE_TEST_SUITE_P(
    Patterns, MatchingFiles,
    ::testing::Values(SearchCase{"byte_order_not_case_order",
                                 "C:\\NEWS\\*.dlu",
                                 "c/NEWS",
                                 {"Alt.Dlu", "Zed.dlu", "comp.dlu", "misc.DLU"},
                                 0},
                      SearchCase{"star_dot_star",
                                 "C:\\news\\*.*",
                                 "c/NEWS",
                                 {"Alt.Dlu", "Zed.dlu", "comp.dlu", "misc.DLU", "notes.txt"},
                                 0},
                      SearchCase{"relative", "?ed.*", "c/NEWS", {"Zed.dlu"}, 0},
                      SearchCase{
                          "plain_name_other_case", "C:\\NEWS\\COMP.DLU", "c/NEWS", {"comp.dlu"}, 0},
                      SearchCase{"plain_hidden_name", "C:\\NEWS\\.hidden.dlu", "c/NEWS", {}, 0},
                      SearchCase{"plain_directory_name", "C:\\NEWS\\SubDir.dlu", "c/NEWS", {}, 0},
                      SearchCase{"no_match", "C:\\NEWS\\none*.x", "c/NEWS", {}, 0},
                      SearchCase{"missing_plain_name", "C:\\NEWS\\none.x", "c/NEWS", {}, 0},
                      SearchCase{"missing_directory", "C:\\NOPE\\*.dlu", "", {}, 76},
                      SearchCase{"wildcard_in_directory", "C:\\N*\\*.dlu", "", {}, 76},
                      SearchCase{"unmapped_drive", "E:\\*.*", "", {}, 71}),
    [](const auto& info) { return std::string(info.param.label); });

// Reuses SearchCase, but listing returns bare on-disk names, so `names` is compared directly
// without a directory prefix.
class Listing : public DosFs, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(Listing, FilesAndDirectoriesInByteOrder) {
    const SearchCase& c = GetParam();
    EXPECT_EQ(dfs().listing(c.pattern), c.names) << c.pattern;
}

// A missing directory and an unmapped drive give an empty list here, where matching_files raises
// 76 and 71. SubDir.dlu is included between Alt.Dlu and Zed.dlu, while .hidden.dlu stays out.
INSTANTIATE_TEST_SUITE_P(
    Patterns, Listing,
    ::testing::Values(SearchCase{"directories_included",
                                 "C:\\NEWS\\*.dlu",
                                 "",
                                 {"Alt.Dlu", "SubDir.dlu", "Zed.dlu", "comp.dlu", "misc.DLU"},
                                 0},
                      SearchCase{"drive_root", "c:\\*", "", {"LW", "Mix", "NEWS"}, 0},
                      SearchCase{"relative", "*.TXT", "", {"notes.txt"}, 0},
                      SearchCase{"no_match", "C:\\NEWS\\*.zip", "", {}, 0},
                      SearchCase{"missing_directory", "C:\\NOPE\\*.dlu", "", {}, 0},
                      SearchCase{"unmapped_drive", "E:\\*.dlu", "", {}, 0}),
    [](const auto& info) { return std::string(info.param.label); });

// --- deletion ---------------------------------------------------------------

TEST_F(DosFs, DeleteRemovesOrdinaryFile) {
    // delete_file takes a host path, such as matching_files returns, not a DOS name.
    dfs().delete_file(host("c/NEWS/comp.dlu"));
    EXPECT_FALSE(fs::exists(host("c/NEWS/comp.dlu")));
}

TEST_F(DosFs, DeleteRefusesAndKeepsFile) {
    // On the host, removing a file depends on the permissions of its directory, not on those of
    // the file. A plain unlink would therefore succeed, and the refusal has to come from
    // delete_file itself.
    chmod(host("c/NEWS/misc.DLU").c_str(), 0444);
    struct Case {
        const char* file;
        int error;
    };
    // The hidden file is reported as missing (53) although resolve_existing can find it. The
    // read-only file and the directory give 75.
    for (const Case& c : {Case{"c/NEWS/misc.DLU", 75}, Case{"c/NEWS/.hidden.dlu", 53},
                          Case{"c/NEWS/SubDir.dlu", 75}}) {
        EXPECT_EQ(error_of([&] { dfs().delete_file(host(c.file)); }), c.error) << c.file;
        EXPECT_TRUE(fs::exists(host(c.file))) << c.file;
    }
    EXPECT_EQ(error_of([&] { dfs().delete_file(host("c/NEWS/gone.dlu")); }), 53);
}

TEST_F(DosFs, DeletingEveryMatchLeavesHiddenAndDirectories) {
    // The search is evaluated once, before the first deletion, so removing files does not disturb
    // the loop. misc.DLU is writable here because the chmod in the previous test acted on another
    // tree.
    for (const auto& path : dfs().matching_files("C:\\NEWS\\*.*")) dfs().delete_file(path);
    // listing shows directories but no hidden files, so the hidden one has to be checked on the
    // host separately.
    EXPECT_EQ(dfs().listing("C:\\NEWS\\*.*"), std::vector<std::string>{"SubDir.dlu"});
    EXPECT_TRUE(fs::exists(host("c/NEWS/.hidden.dlu")));
}

// --- directory changes ------------------------------------------------------

TEST_F(DosFs, ChangeDirectoryOnCMovesTheProcess) {
    // The trailing backslash is accepted, and the recorded directory takes the on-disk spelling,
    // LW.
    dfs().change_directory("c:\\lw\\");
    EXPECT_EQ(dfs().current_directory('C'), "\\LW");
    EXPECT_EQ(current_working_directory(), host("c/LW"));
    // Relative names now start there.
    EXPECT_EQ(dfs().resolve_existing("reader.exe"), host("c/LW/READER.EXE"));

    // Starts from \LW: ".." leads to the root of C: and "News" is then folded to NEWS.
    dfs().change_directory("..\\News");
    EXPECT_EQ(dfs().current_directory('C'), "\\NEWS");
    EXPECT_EQ(current_working_directory(), host("c/NEWS"));

    // The leading backslash starts at the root of C:, and both ".." steps stay there. The process
    // ends up in the host directory c, not in its parent.
    dfs().change_directory("\\..\\..");
    EXPECT_EQ(dfs().current_directory('C'), "\\");
    EXPECT_EQ(current_working_directory(), host("c"));
}

TEST_F(DosFs, ChangeDirectoryOnOtherDriveOnlyRecordsIt) {
    // Each drive has its own directory, and changing the one on D: makes neither D: the current
    // drive nor moves the process. Names written with "D:" start at \Spool afterwards, while names
    // without a drive still start in C:\NEWS.
    dfs().change_directory("D:\\SPOOL");
    EXPECT_EQ(dfs().current_directory('D'), "\\Spool");
    EXPECT_EQ(dfs().current_directory('C'), "\\NEWS");
    EXPECT_EQ(current_working_directory(), host("c/NEWS"));
    EXPECT_EQ(dfs().current_drive(), 'C');
    EXPECT_EQ(dfs().resolve_for_create("D:lw.chn"), host("d/Spool/lw.chn"));
    EXPECT_EQ(dfs().resolve_existing("comp.dlu"), host("c/NEWS/comp.dlu"));
}

TEST_F(DosFs, ChangeDirectoryFailureChangesNothing) {
    struct Case {
        const char* path;
        int error;
    };
    // The rows share one DosFileSystem, so a failure that left something behind would show in the
    // checks after it. An empty or blank path gives 76 here, where the resolve functions give 52.
    // The quotes in the message make blank paths visible.
    for (const Case& c : {Case{"", 76}, Case{"   ", 76}, Case{"C:\\NOPE", 76}, Case{"D:\\NOPE", 76},
                          Case{"C:\\NEWS\\comp.dlu", 76}, Case{"C:\\N*", 76}, Case{"E:\\", 71}}) {
        EXPECT_EQ(error_of([&] { dfs().change_directory(c.path); }), c.error)
            << '"' << c.path << '"';
        EXPECT_EQ(dfs().current_directory('C'), "\\NEWS") << c.path;
        EXPECT_EQ(dfs().current_directory('D'), "\\") << c.path;
        EXPECT_EQ(current_working_directory(), host("c/NEWS")) << c.path;
    }
}

TEST_F(DosFs, ChangeDirectoryRefusedAccess) {
    // Permission bits do not stop root, so the chmod below would cause no refusal.
    if (geteuid() == 0) GTEST_SKIP() << "root may enter any directory";
    fs::create_directory(host("c/Locked"));
    chmod(host("c/Locked").c_str(), 0);
    // The directory exists but may not be entered, hence 75 and not the 76 of a missing one.
    EXPECT_EQ(error_of([&] { dfs().change_directory("C:\\LOCKED"); }), 75);
    // Puts the mode back so that whatever walks the tree afterwards can enter the directory again.
    chmod(host("c/Locked").c_str(), 0755);
    EXPECT_EQ(dfs().current_directory('C'), "\\NEWS");
}

TEST_F(DosFs, CurrentDirectoryOfUnmappedDrive) {
    // An unmapped drive is answered with nullopt instead of error 71. Lower-case drive letters are
    // accepted.
    EXPECT_EQ(dfs().current_directory('E'), std::nullopt);
    EXPECT_EQ(dfs().current_directory('d'), "\\");
}

// --- the reader's program file ----------------------------------------------

TEST_F(DosFs, ProgramPathLooksInCurrentDirectoryOfCurrentDrive) {
    // The working directory is C:\NEWS, which holds no READER.EXE. The copy in C:\LW is not
    // searched for.
    EXPECT_EQ(error_of([&] { dfs().program_path("READER.EXE"); }), 53);
    // D: holds a READER.EXE in its current directory, but D: is not current.
    dfs().change_directory("D:\\Spool");
    EXPECT_EQ(error_of([&] { dfs().program_path("READER.EXE"); }), 53);

    dfs().change_directory("C:\\LW");
    EXPECT_EQ(dfs().program_path("READER.EXE"), host("c/LW/READER.EXE"));
    EXPECT_EQ(dfs().program_path("reader.exe"), host("c/LW/READER.EXE"));
}

TEST_F(DosFs, ProgramPathInRemovedDirectoryIsMissingFile) {
    dfs().change_directory("C:\\NEWS\\SubDir.dlu");
    // Moves the process by a direct chdir, past dfs(), so that the directory removed next is not
    // the one the process stands in.
    ASSERT_EQ(chdir(host("c").c_str()), 0);
    fs::remove(host("c/NEWS/SubDir.dlu"));
    // The lost directory is reported as a missing file, 53, not as a missing path, 76.
    EXPECT_EQ(error_of([&] { dfs().program_path("READER.EXE"); }), 53);
}

// --- the directory listing kept for the run ----------------------------------

// A directory's names are read once and kept; the program's own creations
// are added to them, and names removed behind its back are noticed.
TEST_F(DosFs, KeptListingFollowsCreationsAndNoticesRemovals) {
    Channels channels(dfs());
    // Read once: the first match in byte order of three.
    EXPECT_EQ(dfs().resolve_existing("C:\\MIX\\readme.TXT"), host("c/Mix/README.txt"));
    // Removed behind the program's back: the next one.
    fs::remove(host("c/Mix/README.txt"));
    // README.TXT has no exact match and README.txt is gone, so Readme.TXT is next: 'R' (0x52)
    // sorts before the 'r' (0x72) of readme.Txt.
    EXPECT_EQ(dfs().resolve_existing("c:\\mix\\README.TXT"), host("c/Mix/Readme.TXT"));
    fs::remove(host("c/Mix/Readme.TXT"));
    fs::remove(host("c/Mix/readme.Txt"));
    EXPECT_EQ(error_of([&] { dfs().resolve_existing("C:\\MIX\\README.TXT"); }), 53);
    // Created by the program, through a channel and as the command
    // interpreter's listing, after the names were read.
    channels.open_output(1, "C:\\MIX\\Part.001");
    channels.close(1);
    // The new file is found under another case although the names of c/Mix had been read before it
    // existed. The next line checks that creating under that other case leads back to the same
    // file.
    EXPECT_EQ(dfs().resolve_existing("C:\\MIX\\PART.001"), host("c/Mix/Part.001"));
    EXPECT_EQ(dfs().resolve_for_create("c:\\mix\\part.001"), host("c/Mix/Part.001"));
    // The pattern takes only *.001, so List.Tmp, the target of the redirection, does not appear in
    // its own contents. With /b the output is the bare name and a line end.
    run_command(dfs(), "dir C:\\MIX\\*.001 /b > C:\\MIX\\List.Tmp");
    EXPECT_EQ(dfs().resolve_existing("C:\\MIX\\LIST.TMP"), host("c/Mix/List.Tmp"));
    EXPECT_EQ(read_file(host("c/Mix/List.Tmp")), "Part.001\r\n");
}

// A directory kept out of listings is kept out through a link too, also when
// the link is changed between two lookups: what a lookup through a link
// learnt is not taken for a link that leads elsewhere now.
TEST_F(DosFs, KeptOutDirectoryStaysOutThroughALinkChangedMeanwhile) {
    // Both directories hold a file of the same name, so the path through the link reads the same
    // either way and only the link's target decides the outcome.
    for (const char* dir : {"c/State", "c/Other"}) {
        fs::create_directories(host(dir));
        temp_.write(std::string(dir) + "/Kept.dlu", "kept");
    }
    dfs().keep_out_of_listings(host("c/State"));
    const auto point_link_at = [&](const char* target) {
        // Removes the link itself, not the directory it leads to. On the first call there is
        // nothing to remove, which is no error, and later the old link must go because creating
        // one over an existing name fails.
        fs::remove(host("c/Via"));
        fs::create_directory_symlink(host(target), host("c/Via"));
    };
    point_link_at("c/Other");
    EXPECT_EQ(dfs().resolve_existing("C:\\VIA\\KEPT.DLU"), host("c/Via/Kept.dlu"));
    point_link_at("c/State");
    EXPECT_EQ(error_of([&] { dfs().resolve_existing("C:\\VIA\\KEPT.DLU"); }), err::path_not_found);
    // Asked a second time because the first lookup may have left something kept, and the answer
    // must not change through it.
    EXPECT_EQ(error_of([&] { dfs().resolve_existing("C:\\VIA\\KEPT.DLU"); }), err::path_not_found);
    point_link_at("c/Other");
    // The way back is checked too: the refusal must not stick to the link once it leads to c/Other
    // again. The returned path names the link, not its target.
    EXPECT_EQ(dfs().resolve_existing("C:\\VIA\\KEPT.DLU"), host("c/Via/Kept.dlu"));
}

// --- the drive table from the environment -----------------------------------

// Sets DOS_DRIVE_A..Z for one test and puts the old values back.
class DriveEnvironment {
public:
    // All 26 variables are cleared first, so drives set in the environment of the test run cannot
    // add themselves to the table. The old value is copied into a string before unsetenv, since
    // the pointer from getenv may not outlive it.
    explicit DriveEnvironment(const std::map<char, std::string>& drives) {
        for (char letter = 'A'; letter <= 'Z'; ++letter) {
            const std::string name = std::string("DOS_DRIVE_") + letter;
            if (const char* old = std::getenv(name.c_str())) saved_[name] = old;
            unsetenv(name.c_str());
        }
        for (const auto& [letter, root] : drives)
            setenv((std::string("DOS_DRIVE_") + letter).c_str(), root.c_str(), 1);
    }
    // Clears all letters before restoring, so a variable that the test set but that did not exist
    // before is gone afterwards.
    ~DriveEnvironment() {
        for (char letter = 'A'; letter <= 'Z'; ++letter)
            unsetenv((std::string("DOS_DRIVE_") + letter).c_str());
        for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    }

private:
    std::map<std::string, std::string> saved_;
};

// Adds no drive letter. An absolute host path starts with a slash, so putting "C:" in front of the
// result gives a name that starts at the drive's root.
std::string dos_path_of(const std::string& host_path) {
    std::string dos_path = host_path;
    for (char& ch : dos_path)
        if (ch == '/') ch = '\\';
    return dos_path;
}

TEST_F(DosFs, EnvironmentMapsDrivesAndCDefaultsToHostRoot) {
    // Only D: is set, so C: stands for the host's root directory and the whole scratch path
    // appears below it. The other letters stay unmapped, as the check on E: shows.
    DriveEnvironment env({{'D', host("d")}});
    DosFileSystem from_env = DosFileSystem::from_environment();
    EXPECT_EQ(from_env.resolve_existing("C:" + dos_path_of(host("c/news/COMP.DLU"))),
              host("c/NEWS/comp.dlu"));
    EXPECT_EQ(from_env.current_directory('C'), dos_path_of(host("c/NEWS")));
    EXPECT_EQ(from_env.resolve_existing("d:\\spool\\reader.exe"), host("d/Spool/READER.EXE"));
    EXPECT_EQ(error_of([&] { from_env.resolve_existing("E:\\x"); }), 71);
}

TEST_F(DosFs, EnvironmentCStartsAtWorkingDirectoryWhenInside) {
    DriveEnvironment env({{'C', host("c")}});
    EXPECT_EQ(DosFileSystem::from_environment().current_directory('C'), "\\NEWS");
    // The process now stands outside the root of C:, so no DOS path on C: describes its directory,
    // and C: reports its root.
    ASSERT_EQ(chdir(host("d/Spool").c_str()), 0);
    DosFileSystem outside = DosFileSystem::from_environment();
    EXPECT_EQ(outside.current_directory('C'), "\\");
    // A relative name still starts at the process's working directory.
    EXPECT_EQ(outside.resolve_existing("reader.exe"), host("d/Spool/READER.EXE"));
    // A leading backslash selects the root of C: even though plain relative names start in
    // d/Spool.
    EXPECT_EQ(outside.resolve_existing("\\lw\\reader.exe"), host("c/LW/READER.EXE"));
    // D: has no variable here, so it is unmapped although the process stands in the directory
    // d/Spool.
    EXPECT_EQ(error_of([&] { outside.resolve_existing("D:x"); }), 71);
}

// --- starting a program -----------------------------------------------------

TEST_F(DosFs, ExecFailuresRaiseErrorNumbers) {
    temp_.write("c/plain.txt", "not a program");
    chmod(host("c/plain.txt").c_str(), 0644);
    // Has the execute bit but no contents the host can run, so the failure comes from the format
    // and not from the permissions, unlike plain.txt.
    temp_.write("c/garbage.exe", "MZ\x01\x02 not a host program");
    chmod(host("c/garbage.exe").c_str(), 0755);
    struct Case {
        const char* file;
        int error;
    };
    // exec_program is called in the test process itself, without a fork. That works only because
    // each of these files must fail to start: a successful start would replace the test run.
    for (const Case& c : {Case{"c/missing.exe", 53}, Case{"c/plain.txt", 75},
                          Case{"c/garbage.exe", 75}, Case{"c/LW", 75}}) {
        EXPECT_EQ(error_of([&] { exec_program(host(c.file), {}); }), c.error) << c.file;
    }
}

TEST_F(DosFs, ExecPassesPathAndArgumentsUnchanged) {
    const std::string program = host("c/LW/READER.EXE");
    // Replaces the fixture's READER.EXE with a script that writes its own path and then each
    // argument on a line of its own. args.out is a relative name, so it lands in the working
    // directory, c/NEWS.
    temp_.write("c/LW/READER.EXE",
               "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > args.out\n");
    chmod(program.c_str(), 0755);
    // A leading blank, a command substitution, a semicolon and an empty argument would each be
    // changed or lost if a shell or any splitting came between. The empty one shows as the blank
    // line that ends the expected output.
    const std::vector<std::string> args{" -hist", "$(touch pwned)", "a;b", ""};
    // A successful start replaces the calling process, so it is done in a child while the parent
    // waits and checks.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // No exception may leave this block, or the child would carry on as a second copy of the
        // test run.
        try {
            exec_program(program, args);
        } catch (...) {
        }
        // Reached only when the start failed. _exit skips the exit handlers and buffered output
        // inherited from the parent, and 99 tells this case from the script's own 0.
        _exit(99);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file(host("c/NEWS/args.out")), program + "\n -hist\n$(touch pwned)\na;b\n\n");
    // This file would appear in the working directory if a shell had carried out the substitution
    // in the second argument.
    EXPECT_FALSE(fs::exists(host("c/NEWS/pwned")));
}

}  // namespace
}  // namespace dos
