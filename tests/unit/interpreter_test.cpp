// The command interpreter layer: the bare directory listing written to its
// redirection target, and everything else refused without running anything.
#include "dos/interpreter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "errors/error.h"
#include "temp_dir.h"

namespace dos {
namespace {

namespace fs = std::filesystem;

// Every path below a directory, to see that a command left nothing behind.
std::set<std::string> tree_of(const fs::path& dir) {
    // Paths are stored relative to the directory and in a set, so two snapshots compare equal
    // whatever order the iterator used. Only names are compared; a changed file content does not
    // show here.
    std::set<std::string> paths;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        paths.insert(fs::relative(e.path(), dir).string());
    return paths;
}

// Drive C: is the scratch root and the working directory, drive D: the same
// directory reached through a symbolic link; a stale listing "siftweed.tmp"
// lies there:
//   siftweed.tmp other.tmp
//   NEWS/   Alt.Dlu Zed.dlu comp.dlu .hidden.dlu SubDir.dlu/ notes.txt siftweed.tmp a;b.dlu
class Interpreter : public ::testing::Test {
protected:
    // The order matters: the directories must exist before files are written into them, and root_
    // must be set before alias() is used or the drives are mapped.
    void SetUp() override {
        root_ = fs::canonical(temp_.path());
        fs::create_directories(root_ / "NEWS" / "SubDir.dlu");
        for (const char* f : {"NEWS/Alt.Dlu", "NEWS/Zed.dlu", "NEWS/comp.dlu", "NEWS/.hidden.dlu",
                              "NEWS/notes.txt", "NEWS/siftweed.tmp", "NEWS/a;b.dlu", "other.tmp"})
            temp_.write(f, "x");
        // This content tells the outcomes apart: a refused command leaves "stale", while a listing
        // with no match leaves an empty file.
        temp_.write("siftweed.tmp", "stale\r\n");
        // The link is placed beside the scratch root, not inside it, so it appears neither in
        // listings of the root nor in tree_of.
        fs::create_directory_symlink(root_, alias());
        char buf[4096];
        // An empty string marks that the old directory could not be found out, and TearDown then
        // does not try to go back.
        saved_cwd_ = getcwd(buf, sizeof buf) ? buf : "";
        ASSERT_EQ(chdir(root_.c_str()), 0);
        fs_.emplace(std::map<char, std::string>{{'C', root_.string()}, {'D', alias().string()}},
                    root_.string());
    }

    // The working directory belongs to the whole process, so it is put back before temp_ is
    // destroyed and before another test runs. Removing the alias deletes the link, not the
    // directory it points to.
    void TearDown() override {
        if (!saved_cwd_.empty()) {
            EXPECT_EQ(chdir(saved_cwd_.c_str()), 0);
        }
        std::error_code ignored;
        fs::remove(alias(), ignored);
    }

    // For a root /tmp/x this gives /tmp/x.d.
    fs::path alias() const { return root_.parent_path() / (root_.filename().string() + ".d"); }

    // No value means that the command succeeded. Only a BasicError is turned into a number;
    // another exception type leaves this function and fails the test.
    std::optional<int> error_of_command(const std::string& line) {
        try {
            run_command(*fs_, line);
        } catch (const BasicError& e) {
            return e.number;
        }
        return std::nullopt;
    }

    testutil::TempDir temp_;
    fs::path root_;
    std::string saved_cwd_;
    // Optional because the drive map needs root_, which is known only once SetUp runs.
    std::optional<DosFileSystem> fs_;
};

struct ListingCase {
    const char* label;
    const char* command;
    // This is the spelling expected on the host. A target written SIFTWEED.TMP must land in the
    // existing siftweed.tmp, whereas a new target keeps its spelling, as NEWS/LIST.OUT.
    const char* target;  // host path below the scratch root
    const char* content;
};

void PrintTo(const ListingCase& c, std::ostream* os) { *os << c.label; }

// Interpreter already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class InterpreterListing : public Interpreter, public ::testing::WithParamInterface<ListingCase> {};

TEST_P(InterpreterListing, WritesBareNamesWithCrLf) {
    const ListingCase& c = GetParam();
    ASSERT_EQ(error_of_command(c.command), std::nullopt) << c.command;
    // Names come in byte order, with capitals ahead of small letters: Alt, SubDir, Zed, then a;b
    // and comp. Matching ignores case, so z*.dlu finds Zed.dlu. The directory SubDir.dlu is listed
    // like a file, and .hidden.dlu is left out.
    EXPECT_EQ(temp_.read(c.target), c.content) << c.command;
}

// The target is left out of its own listing by which file it is, not by its name: it is missing
// even when listed through drive D:, while NEWS\siftweed.tmp, another file of the same name, is
// listed. A missing directory or an unmapped drive counts as no match, so the command succeeds and
// empties the target.
INSTANTIATE_TEST_SUITE_P(
    Commands, InterpreterListing,
    ::testing::Values(
        ListingCase{"files_and_directories_in_byte_order", "dir C:\\NEWS\\*.dlu /b > siftweed.tmp",
                    "siftweed.tmp", "Alt.Dlu\r\nSubDir.dlu\r\nZed.dlu\r\na;b.dlu\r\ncomp.dlu\r\n"},
        ListingCase{"work_directory_with_leading_blank", "dir  C:\\NEWS\\z*.dlu /b > siftweed.tmp",
                    "siftweed.tmp", "Zed.dlu\r\n"},
        ListingCase{"any_case_and_extra_blanks",
                    "  DIR   c:\\news\\*.DLU   /B   >   siftweed.tmp  ", "siftweed.tmp",
                    "Alt.Dlu\r\nSubDir.dlu\r\nZed.dlu\r\na;b.dlu\r\ncomp.dlu\r\n"},
        ListingCase{"relative_pattern", "dir news\\*.txt /b > siftweed.tmp", "siftweed.tmp",
                    "notes.txt\r\n"},
        ListingCase{"pattern_with_semicolon", "dir \\NEWS\\a;b* /b > siftweed.tmp", "siftweed.tmp",
                    "a;b.dlu\r\n"},
        ListingCase{"target_itself_left_out", "dir *.tmp /b > siftweed.tmp", "siftweed.tmp",
                    "other.tmp\r\n"},
        ListingCase{"target_named_in_other_case", "dir *.TMP /b > SIFTWEED.TMP", "siftweed.tmp",
                    "other.tmp\r\n"},
        ListingCase{"target_reached_through_other_drive", "dir D:\\*.tmp /b > siftweed.tmp",
                    "siftweed.tmp", "other.tmp\r\n"},
        ListingCase{"same_name_elsewhere_is_listed", "dir C:\\NEWS\\*.tmp /b > siftweed.tmp",
                    "siftweed.tmp", "siftweed.tmp\r\n"},
        ListingCase{"new_target_as_written", "dir \\NEWS\\c*.* /b > \\NEWS\\LIST.OUT",
                    "NEWS/LIST.OUT", "comp.dlu\r\n"},
        ListingCase{"nothing_matches_empties_target", "dir C:\\NEWS\\*.zip /b > siftweed.tmp",
                    "siftweed.tmp", ""},
        ListingCase{"missing_directory_empties_target", "dir C:\\NOPE\\*.dlu /b > siftweed.tmp",
                    "siftweed.tmp", ""},
        ListingCase{"unmapped_drive_empties_target", "dir E:\\*.dlu /b > siftweed.tmp",
                    "siftweed.tmp", ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Interpreter, ReadOnlyTargetStaysAsItIs) {
    fs::permissions(root_ / "siftweed.tmp", fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(error_of_command("dir C:\\NEWS\\*.dlu /b > siftweed.tmp"), 75);
    // The old text must survive, so the target may not be emptied before the command finds that it
    // cannot write it.
    EXPECT_EQ(temp_.read("siftweed.tmp"), "stale\r\n");
}

// A text the interpreter is given, by the name of its case.
struct CommandText {
    const char* name;
    // The pattern cases put this text between "dir " and " /b > siftweed.tmp"; the refusal cases
    // pass it as the whole command line.
    const char* text;
};

void PrintTo(const CommandText& c, std::ostream* os) { *os << c.name; }

class InterpreterPattern : public Interpreter, public ::testing::WithParamInterface<CommandText> {};

TEST_P(InterpreterPattern, ShellTextIsOnlyAFileNamePattern) {
    const std::string command = std::string("dir ") + GetParam().text + " /b > siftweed.tmp";
    const std::set<std::string> before = tree_of(root_);
    ASSERT_EQ(error_of_command(command), std::nullopt) << command;
    // The target is emptied, not stale, which shows that the command was accepted and the whole
    // text searched for as a name that matches nothing.
    EXPECT_EQ(temp_.read("siftweed.tmp"), "") << command;
    EXPECT_EQ(tree_of(root_), before) << command;
    // The scratch root is the working directory, so a shell running "touch pwned" would create the
    // file here.
    EXPECT_FALSE(fs::exists(root_ / "pwned")) << command;
}

INSTANTIATE_TEST_SUITE_P(Patterns, InterpreterPattern,
                         ::testing::Values(CommandText{"semicolon", "x;touch pwned*"},
                                           CommandText{"dollar_parenthesis", "$(touch pwned)*"},
                                           CommandText{"backquotes", "`touch pwned`*"},
                                           CommandText{"pipe", "x|touch pwned*"},
                                           CommandText{"and_and", "x && touch pwned *"},
                                           CommandText{"redirection", "x>pwned*"},
                                           CommandText{"semicolon_after_path", "NEWS\\*.dlu;touch pwned"},
                                           CommandText{"single_quotes", "'*';touch pwned"},
                                           CommandText{"double_quotes_and_ampersand", "\"*\" & touch pwned"}),
                         [](const auto& info) { return std::string(info.param.name); });

class InterpreterRefuses : public Interpreter, public ::testing::WithParamInterface<CommandText> {};

TEST_P(InterpreterRefuses, UnknownCommandRaisesFiveAndWritesNothing) {
    const char* command = GetParam().text;
    const std::set<std::string> before = tree_of(root_);
    EXPECT_EQ(error_of_command(command), 5) << command;
    // The refusal has to come before the target is opened, or the stale text would be lost.
    EXPECT_EQ(temp_.read("siftweed.tmp"), "stale\r\n") << command;
    // Some of these commands name new.tmp, which does not exist beforehand, so creating the target
    // before refusing would show up as an extra path.
    EXPECT_EQ(tree_of(root_), before) << command;
}

// The accepted form is narrow: a pattern, then /b set off by a blank, then a single '>' with a
// target. A pipe sign is harmless text inside the pattern but is refused here, where it stands
// behind /b.
INSTANTIATE_TEST_SUITE_P(
    Commands, InterpreterRefuses,
    ::testing::Values(CommandText{"empty", ""}, CommandText{"dir_alone", "dir"},
                      CommandText{"copy", "copy C:\\NEWS\\*.dlu /b > siftweed.tmp"},
                      CommandText{"del", "del C:\\NEWS\\*.dlu /b > siftweed.tmp"},
                      CommandText{"without_bare_switch", "dir C:\\NEWS\\*.dlu > siftweed.tmp"},
                      CommandText{"other_switch", "dir C:\\NEWS\\*.dlu /w > siftweed.tmp"},
                      CommandText{"without_redirection", "dir C:\\NEWS\\*.dlu /b"},
                      CommandText{"redirection_without_target", "dir C:\\NEWS\\*.dlu /b >"},
                      CommandText{"appending_redirection", "dir C:\\NEWS\\*.dlu /b >> siftweed.tmp"},
                      CommandText{"without_pattern", "dir /b > siftweed.tmp"},
                      CommandText{"two_blanks_without_pattern", "dir  /b > new.tmp"},
                      CommandText{"no_blank_after_dir", "dirC:\\NEWS\\*.dlu /b > new.tmp"},
                      CommandText{"no_blank_before_switch", "dir C:\\NEWS\\*.dlu/b > new.tmp"},
                      CommandText{"pipe", "dir C:\\NEWS\\*.dlu /b | sh > new.tmp"},
                      CommandText{"other_program", "touch pwned > new.tmp"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dos
