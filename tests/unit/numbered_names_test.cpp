// The names of a numbered series (lwsplit's parts) on a scratch directory:
// where each file goes, whether something stands there, and the entries in
// other letter cases that a name takes, as resolve_for_create would give.
#include "dos/numbered_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace dos {
namespace {

namespace fs = std::filesystem;

struct SeriesCase {
    std::string name;
    // Each entry must hold at least one character, since the test looks at its last one;
    // "msgs.005/" loses the slash and becomes the directory msgs.005.
    std::vector<std::string> entries;  // in the directory before (a trailing "/" makes a directory)
    std::string asked;                 // the DOS name asked for
    // Compared as part of a host path, so letter case counts: a name already on disk keeps the
    // case it has there, a new one the case asked for.
    std::string found;                 // the name it goes under
    // True for a directory too, as DirectoryOfTheName expects for msgs.005.
    bool exists;
};

void PrintTo(const SeriesCase& c, std::ostream* os) { *os << c.name; }

// gtest builds a new fixture for each parameter, so no case sees the entries of another.
class NumberedNamesTest : public ::testing::TestWithParam<SeriesCase> {
protected:
    testutil::TempDir dir_;
};

TEST_P(NumberedNamesTest, FindsWhereTheFileGoes) {
    const SeriesCase& c = GetParam();
    for (const std::string& entry : c.entries) {
        if (entry.back() == '/')
            fs::create_directory(dir_.path() / entry.substr(0, entry.size() - 1));
        else
            dir_.write(entry, "old");
    }
    DosFileSystem dos_fs({{'C', dir_.path().string()}}, dir_.path().string());
    NumberedNames series(dos_fs, "MSGS");
    const NumberedNames::Target target = series.find(c.asked);
    EXPECT_EQ(target.host_path, (dir_.path() / c.found).string());
    EXPECT_EQ(target.exists, c.exists);
    // The general lookup agrees.
    EXPECT_EQ(dos_fs.resolve_for_create(c.asked), target.host_path);
}

// Two cases write names that differ only in letter case, so the host file system must tell them
// apart. Msgs.004 goes before msgs.004 because "M" is byte 0x4D and "m" is 0x6D. Digits count as
// text: MSGS.0999 does not stand for MSGS.999, which is therefore a new name.
INSTANTIATE_TEST_SUITE_P(Series, NumberedNamesTest, ::testing::Values(
    SeriesCase{"NewName", {"MSGS.TXT"}, "MSGS.001", "MSGS.001", false},
    SeriesCase{"ExactName", {"MSGS.001"}, "MSGS.001", "MSGS.001", true},
    SeriesCase{"OtherCase", {"msgs.002"}, "MSGS.002", "msgs.002", true},
    SeriesCase{"ExactBeforeOtherCase", {"msgs.003", "MSGS.003"}, "MSGS.003", "MSGS.003", true},
    SeriesCase{"FirstOtherCaseInByteOrder", {"msgs.004", "Msgs.004"}, "MSGS.004", "Msgs.004", true},
    SeriesCase{"DirectoryOfTheName", {"msgs.005/"}, "MSGS.005", "msgs.005", true},
    SeriesCase{"ThousandAndUp", {"msgs.1000", "MSGS.0999"}, "MSGS.1000", "msgs.1000", true},
    SeriesCase{"ZerosMakeAnotherName", {"MSGS.0999", "msgs.01000"}, "MSGS.999", "MSGS.999", false},
    SeriesCase{"OtherStem", {"MSGSX.001", "MAIL.001"}, "MSGS.001", "MSGS.001", false},
    SeriesCase{"NotInTheSeries", {"msgs.txt"}, "MSGS.TXT", "msgs.txt", true}),
    [](const ::testing::TestParamInfo<SeriesCase>& info) { return info.param.name; });

TEST(NumberedNames, AnOtherCaseNameThatWentIsPassedOver) {
    testutil::TempDir dir;
    dir.write("msgs.001", "old");
    dir.write("msgs.002", "old");
    DosFileSystem dos_fs({{'C', dir.path().string()}}, dir.path().string());
    NumberedNames series(dos_fs, "MSGS");
    EXPECT_EQ(series.find("MSGS.002").host_path, dir.file("msgs.002"));
    // The series has already answered once while msgs.001 was there; the next find must notice
    // that it went and give the name as asked, not the vanished spelling.
    fs::remove(dir.path() / "msgs.001");
    const NumberedNames::Target target = series.find("MSGS.001");
    EXPECT_EQ(target.host_path, dir.file("MSGS.001"));
    EXPECT_FALSE(target.exists);
}

TEST(NumberedNames, TheDirectoryOfTheStem) {
    testutil::TempDir dir;
    fs::create_directory(dir.path() / "Mail");
    dir.write("Mail/msgs.001", "old");
    DosFileSystem dos_fs({{'C', dir.path().string()}}, dir.path().string());
    NumberedNames series(dos_fs, "MAIL\\MSGS");
    EXPECT_EQ(series.find("MAIL\\MSGS.001").host_path, dir.file("Mail/msgs.001"));
    // No such part exists yet, so the file name stays as asked, while the directory still takes
    // its host spelling, Mail.
    EXPECT_EQ(series.find("MAIL\\MSGS.002").host_path, dir.file("Mail/MSGS.002"));
}

}  // namespace
}  // namespace dos
