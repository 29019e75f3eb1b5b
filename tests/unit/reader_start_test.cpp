// How the reader is started: a host program itself, a DOS program in the DOS
// emulator with "-c" commands that mount the drives, set the directories and
// run it; what the emulator's command line cannot carry is refused.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dos/dos_fs.h"
#include "program/exec_program.h"
#include "temp_dir.h"

namespace dos {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Serves every case type here that has a std::string member called name; gtest accepts only
// letters, digits and underscores in it, and no name twice in a suite.
template <class T>
std::string case_name(const ::testing::TestParamInfo<T>& info) {
    return info.param.name;
}

struct KindCase {
    std::string name;
    std::string first_bytes;
    ProgramKind kind;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class ProgramKindOf : public ::testing::TestWithParam<KindCase> {};

TEST_P(ProgramKindOf, ByFirstBytes) {
    EXPECT_EQ(program_kind_of(GetParam().first_bytes), GetParam().kind);
}

// Only a complete "#!" or a complete ELF mark makes a host program; a cut mark, plain text and an
// empty file all count as DOS. The length is passed with "MZ\x90\x00" because the zero byte would
// otherwise end the string. "\x7F" stands apart from "ELF" because "E" is a hex digit and would be
// read as part of the escape.
INSTANTIATE_TEST_SUITE_P(ReaderStart, ProgramKindOf, ::testing::Values(
    KindCase{"DosExe", std::string("MZ\x90\x00", 4), ProgramKind::dos},
    KindCase{"DosExeOtherOrder", "ZM", ProgramKind::dos},
    KindCase{"ComImage", "\xE9\x10\x00", ProgramKind::dos},
    KindCase{"TextWithoutInterpreterLine", "echo hello\n", ProgramKind::dos},
    KindCase{"Empty", "", ProgramKind::dos},
    KindCase{"ElfImage", "\x7F" "ELF\x02\x01", ProgramKind::host},
    KindCase{"Script", "#!/bin/sh\n", ProgramKind::host},
    KindCase{"ScriptMarkCut", "#", ProgramKind::dos},
    KindCase{"ElfMarkCut", "\x7F" "EL", ProgramKind::dos}),
    case_name<KindCase>);

TEST(ProgramKindOfFile, ReadsTheFirstBytesAndTakesAnUnreadableFileForAHostProgram) {
    testutil::TempDir temp;
    temp.write("READER.EXE", std::string("MZ\x90\x00\x03\x00", 6));
    temp.write("reader.sh", "#!/bin/sh\nexit 0\n");
    // One byte, shorter than any mark: a short file is still a readable one and so counts as DOS,
    // unlike the missing file below.
    temp.write("SHORT.COM", "M");
    // Mode 0111 lets the file be executed but not read, so its "MZ" cannot be seen and the answer
    // must be host.
    temp.write("LOCKED.EXE", "MZ");
    ::chmod(temp.file("LOCKED.EXE").c_str(), 0111);
    EXPECT_EQ(program_kind(temp.file("READER.EXE")), ProgramKind::dos);
    EXPECT_EQ(program_kind(temp.file("reader.sh")), ProgramKind::host);
    EXPECT_EQ(program_kind(temp.file("SHORT.COM")), ProgramKind::dos);
    EXPECT_EQ(program_kind(temp.file("missing")), ProgramKind::host);
    // Root reads any file: only an unprivileged user meets the refusal.
    if (::geteuid() != 0) {
        EXPECT_EQ(program_kind(temp.file("LOCKED.EXE")), ProgramKind::host);
    }
}

// ---------------------------------------------------------------------------
// The emulator's commands.

DosSession session_on_c(std::string root, std::string directory, std::string program, std::string tail) {
    // current_drive keeps its default, which the "C:" in the expected commands shows to be drive
    // C.
    DosSession s;
    s.drive_roots = {{'C', std::move(root)}};
    s.drive_directories = {{'C', std::move(directory)}};
    s.program = std::move(program);
    s.tail = std::move(tail);
    return s;
}

// Works on its own copy of the session, so `usual` stays as it is and calls can be nested to add
// several drives.
DosSession with_drive(DosSession s, char letter, std::string root, std::string directory) {
    s.drive_roots[letter] = std::move(root);
    s.drive_directories[letter] = std::move(directory);
    return s;
}

// The commands for drive C: at `root` alone, the reader in `directory`.
Args commands_on_c(const std::string& root, const std::string& directory, const std::string& reader) {
    // The order matters: a drive must be mounted before it can be selected, the directory set
    // before the reader runs, and "exit" comes last so that the emulator closes after the reader.
    // Only the host path is quoted. Callers pass the text as it should come out, with "%" already
    // doubled.
    return {"-c", "mount C \"" + root + "\"", "-c", "C:", "-c", "cd " + directory, "-c", reader, "-c", "exit"};
}

struct CommandCase {
    std::string name;
    DosSession session;
    Args commands;  // empty when refused
    // Zero means that commands are expected; otherwise it is the number StartRefused must carry.
    // In the table that is 5 for an argument tail and 64 for a host directory, a DOS directory or
    // a program name.
    int refused = 0;
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class EmulatorCommands : public ::testing::TestWithParam<CommandCase> {};

TEST_P(EmulatorCommands, Made) {
    const CommandCase& c = GetParam();
    if (c.refused == 0) {
        EXPECT_EQ(emulator_commands(c.session), c.commands);
        return;
    }
    try {
        const Args made = emulator_commands(c.session);
        // Reached only when nothing was thrown; without it a session that should be refused would
        // pass unnoticed.
        ADD_FAILURE() << "not refused; the commands are:\n" << ::testing::PrintToString(made);
    } catch (const StartRefused& refused) {
        EXPECT_EQ(refused.number, c.refused);
        EXPECT_FALSE(refused.words.empty());
    }
}

// The tail brings its own leading blank, so program and tail join to "READER.EXE -hist" with
// nothing put between them.
const DosSession usual = session_on_c("/srv/dos/c", "\\LW", "READER.EXE", " -hist");

// Drive C is mounted first although the map of drives would put A before it. Another drive gets
// its "cd D:\NEWS" before C: is selected, and none when it stands in its root, while the current
// drive gets a "cd" even there. DOS directories must fit eight characters, a dot and three:
// LongerName has ten and .DIRS four. A redirection mark in the tail is refused even inside quotes,
// though a host path may hold one.
INSTANTIATE_TEST_SUITE_P(ReaderStart, EmulatorCommands, ::testing::Values(
    CommandCase{"ReaderWithTail", usual, commands_on_c("/srv/dos/c", "\\LW", "READER.EXE -hist")},
    CommandCase{"NoTail", session_on_c("/srv/dos/c", "\\LW", "READER.EXE", ""),
                commands_on_c("/srv/dos/c", "\\LW", "READER.EXE")},
    CommandCase{"TailAsTyped", session_on_c("/c", "\\LW", "reader.exe", " -Hist two  words\t\"q\" DIR[C:\\NEWS]"),
                commands_on_c("/c", "\\LW", "reader.exe -Hist two  words\t\"q\" DIR[C:\\NEWS]")},
    CommandCase{"ReaderInRoot", session_on_c("/", "\\", "READER.EXE", ""), commands_on_c("/", "\\", "READER.EXE")},
    CommandCase{"DeepDirectory", session_on_c("/c", "\\LW\\SUB.1\\A_B-C~1", "READER.EXE", ""),
                commands_on_c("/c", "\\LW\\SUB.1\\A_B-C~1", "READER.EXE")},
    CommandCase{"SecondDriveWithItsDirectory", with_drive(usual, 'D', "/srv/dos/d", "\\NEWS"),
                {"-c", "mount C \"/srv/dos/c\"", "-c", "mount D \"/srv/dos/d\"", "-c", "cd D:\\NEWS", "-c", "C:",
                 "-c", "cd \\LW", "-c", "READER.EXE -hist", "-c", "exit"}},
    CommandCase{"DriveCMountedFirst", with_drive(with_drive(usual, 'A', "/a", "\\"), 'E', "/e", "\\"),
                {"-c", "mount C \"/srv/dos/c\"", "-c", "mount A \"/a\"", "-c", "mount E \"/e\"", "-c", "C:",
                 "-c", "cd \\LW", "-c", "READER.EXE -hist", "-c", "exit"}},
    // Within the quotes blanks, "<", ">", "|" and "&" are plain text.
    CommandCase{"HostDirectoryWithBlanksAndMarks", session_on_c("/srv/my dos <c>|&;'", "\\LW", "READER.EXE", ""),
                commands_on_c("/srv/my dos <c>|&;'", "\\LW", "READER.EXE")},
    // "%" is a batch variable's mark: doubled, it stands for itself.
    CommandCase{"PercentDoubled", session_on_c("/srv/100%PATH%", "\\A%B", "READER.EXE", " 50%"),
                commands_on_c("/srv/100%%PATH%%", "\\A%%B", "READER.EXE 50%%")},
    CommandCase{"QuoteInHostDirectory", session_on_c("/srv/\"c\"", "\\LW", "READER.EXE", ""), {}, 64},
    CommandCase{"LineBreakInHostDirectory", session_on_c("/srv/c\nexit", "\\LW", "READER.EXE", ""), {}, 64},
    CommandCase{"QuoteInOtherDrive", with_drive(usual, 'D', "/d\"", "\\"), {}, 64},
    CommandCase{"LongDirectoryName", session_on_c("/c", "\\LongerName", "READER.EXE", ""), {}, 64},
    CommandCase{"BlankInDirectory", session_on_c("/c", "\\MY LW", "READER.EXE", ""), {}, 64},
    CommandCase{"LongExtension", session_on_c("/c", "\\LW.DIRS", "READER.EXE", ""), {}, 64},
    CommandCase{"TwoDots", session_on_c("/c", "\\A.B.C", "READER.EXE", ""), {}, 64},
    CommandCase{"LongNameOnOtherDrive", with_drive(usual, 'D', "/d", "\\Long Name"), {}, 64},
    CommandCase{"ProgramNameNotDos", session_on_c("/c", "\\LW", "READER.EXE;x", ""), {}, 64},
    CommandCase{"RedirectionInTail", session_on_c("/c", "\\LW", "READER.EXE", " -hist >C:\\AUTOEXEC.BAT"), {}, 5},
    CommandCase{"InputRedirectionInTail", session_on_c("/c", "\\LW", "READER.EXE", " <keys"), {}, 5},
    CommandCase{"PipeInTail", session_on_c("/c", "\\LW", "READER.EXE", " | del *.*"), {}, 5},
    CommandCase{"QuotedRedirectionInTail", session_on_c("/c", "\\LW", "READER.EXE", " \">x\""), {}, 5},
    CommandCase{"LineBreakInTail", session_on_c("/c", "\\LW", "READER.EXE", " -hist\r\ndel *.*"), {}, 5},
    CommandCase{"EscapeInTail", session_on_c("/c", "\\LW", "READER.EXE", " \x1B[2J"), {}, 5}),
    case_name<CommandCase>);

// ---------------------------------------------------------------------------
// Finding the emulator.

class FindEmulator : public ::testing::Test {
protected:
    void SetUp() override {
        // Each directory stands for one way a search can go: nothing there, a dosbox without
        // execute permission, an executable one, one reachable only by a relative path, and one
        // under another name.
        for (const char* dir : {"empty", "plain", "bin", "rel", "other"}) fs::create_directory(temp_.path() / dir);
        temp_.write("plain/dosbox", "#!/bin/sh\n");
        ::chmod(temp_.file("plain/dosbox").c_str(), 0644);
        for (const char* file : {"bin/dosbox", "rel/dosbox", "other/dosbox-x"}) {
            temp_.write(file, "#!/bin/sh\n");
            ::chmod(temp_.file(file).c_str(), 0755);
        }
    }
    std::string dir(const std::string& name) const { return temp_.file(name); }

    // The words of a refusal; "" when the emulator was found.
    static std::string refusal(const EmulatorSetting& setting) {
        try {
            (void)find_emulator(setting);
        } catch (const StartRefused& refused) {
            // Every refusal is checked for number 53 here, so the tests themselves compare only
            // the words.
            EXPECT_EQ(refused.number, 53);
            return refused.words;
        }
        return "";
    }

    testutil::TempDir temp_;
};

TEST_F(FindEmulator, TakesTheFirstExecutableFileOfAnAbsoluteDirectoryOfPath) {
    EmulatorSetting setting;
    // The search for dosbox goes past the empty directory, the empty entry between the two colons
    // and the file in plain that cannot be executed, and stops at bin, whose trailing slash is not
    // doubled in the result. The search for dosbox-x finds none in bin and goes on to other.
    setting.search_path = dir("empty") + "::" + dir("plain") + ":" + dir("bin") + "/:" + dir("other");
    EXPECT_EQ(find_emulator(setting), dir("bin") + "/dosbox");
    setting.name = "dosbox-x";
    EXPECT_EQ(find_emulator(setting), dir("other") + "/dosbox-x");
}

// The working directory is the reader's, on the DOS side, when the emulator
// is looked for: a relative directory of PATH ("rel", "" or ".") is passed
// over, so that no file there is taken for the emulator.
TEST_F(FindEmulator, PassesOverRelativeDirectories) {
    const fs::path before = fs::current_path();
    // From here the entry "rel" would lead to an executable dosbox, so a search that followed
    // relative entries would find it and refusal would return "".
    fs::current_path(temp_.path());
    EmulatorSetting setting;
    setting.search_path = "rel:.:";
    const std::string words = refusal(setting);
    // The working directory belongs to the whole process, so it is put back before the check and
    // before the scratch directory goes.
    fs::current_path(before);
    EXPECT_EQ(words, "no DOS emulator \"dosbox\" is in the directories of PATH (rel:.:); "
                     "SIFTWEED_DOS_EMULATOR names the emulator to start");
}

TEST_F(FindEmulator, APathIsTakenAsItIs) {
    EmulatorSetting setting;
    setting.name = dir("other") + "/dosbox-x";
    // PATH does hold a dosbox, but a name given as a path is not searched for: the next call
    // returns it unchanged, and a missing one is refused with words of its own instead of falling
    // back to PATH.
    setting.search_path = dir("bin");
    EXPECT_EQ(find_emulator(setting), dir("other") + "/dosbox-x");
    setting.name = dir("other") + "/missing";
    EXPECT_EQ(refusal(setting),
              "the DOS emulator " + dir("other") + "/missing that SIFTWEED_DOS_EMULATOR names does not exist");
}

TEST_F(FindEmulator, NotExecutableIsNotFound) {
    EmulatorSetting setting;
    // The only directory has a file of the right name, so the refusal can come only from its
    // missing execute permission.
    setting.search_path = dir("plain");
    EXPECT_NE(refusal(setting), "");
}

// ---------------------------------------------------------------------------
// The session and the start of a resolved reader file.

class ReaderStartOnDrives : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* d : {"c/LW", "c/NEWS", "d/Spool"}) fs::create_directories(temp_.path() / d);
        // The length is given because the string holds a zero byte right after "MZ".
        temp_.write("c/LW/READER.EXE", std::string("MZ\x00\x01", 4));
        temp_.write("c/LW/reader.sh", "#!/bin/sh\n");
        temp_.write("emulator", "#!/bin/sh\n");
        ::chmod(temp_.file("emulator").c_str(), 0755);
    }
    DosFileSystem drives() const {
        // The session starts on drive C: in NEWS, so a test that expects LW as the directory has
        // to change to it first.
        DosFileSystem fs({{'C', temp_.file("c")}, {'D', temp_.file("d")}}, temp_.file("c/NEWS"));
        return fs;
    }
    testutil::TempDir temp_;
};

TEST_F(ReaderStartOnDrives, SessionHasEveryDriveItsDirectoryAndTheArgumentsJoined) {
    const fs::path before = fs::current_path();
    // This variable hides the namespace alias fs for ordinary use, but a name before "::" is
    // looked up among namespaces and types only, so fs::current_path below still means
    // std::filesystem.
    DosFileSystem fs = drives();
    // Each drive keeps a directory of its own: this one is still D's after the change on C:, and
    // it is reported in its host spelling, Spool, not as typed.
    fs.change_directory("D:\\SPOOL");
    fs.change_directory("C:\\LW");
    const DosSession s = dos_session_of(fs.program_path("READER.EXE"), fs, {"-hist", "two  words", ""});
    fs::current_path(before);
    EXPECT_EQ(s.drive_roots, (std::map<char, std::string>{{'C', temp_.file("c")}, {'D', temp_.file("d")}}));
    EXPECT_EQ(s.drive_directories, (std::map<char, std::string>{{'C', "\\LW"}, {'D', "\\Spool"}}));
    EXPECT_EQ(s.current_drive, 'C');
    EXPECT_EQ(s.program, "READER.EXE");
    // Each argument is put after one blank and otherwise left alone: the two blanks inside "two
    // words" stay, and the empty third argument shows only as the blank at the end.
    EXPECT_EQ(s.tail, " -hist two  words ");
}

TEST_F(ReaderStartOnDrives, DosProgramGoesToTheEmulatorAndAHostProgramStartsItself) {
    const fs::path before = fs::current_path();
    DosFileSystem fs = drives();
    fs.change_directory("C:\\LW");
    EmulatorSetting emulator;
    // A full path, so the search through PATH plays no part in this test.
    emulator.name = temp_.file("emulator");
    // Both starts are worked out before the working directory is put back, while C:\LW is still
    // the current DOS directory.
    const ProgramStart dos = reader_start(fs.program_path("READER.EXE"), fs, {"-hist"}, emulator);
    const ProgramStart host = reader_start(fs.program_path("reader.sh"), fs, {"-hist"}, emulator);
    fs::current_path(before);
    EXPECT_EQ(dos.program, temp_.file("emulator"));
    // The reader's own path is not passed on: the emulator finds READER.EXE through the mounted
    // drive and the "cd". Drive D stands in its root and so gets no "cd".
    EXPECT_EQ(dos.args, (Args{"-c", "mount C \"" + temp_.file("c") + "\"", "-c", "mount D \"" + temp_.file("d") + "\"",
                              "-c", "C:", "-c", "cd \\LW", "-c", "READER.EXE -hist", "-c", "exit"}));
    EXPECT_TRUE(may_start(dos));
    EXPECT_EQ(host.program, temp_.file("c/LW/reader.sh"));
    EXPECT_EQ(host.args, Args{"-hist"});
    // reader.sh counts as a host program by its "#!" alone, but SetUp gives it no execute
    // permission, so it may not start; the emulator file has mode 0755.
    EXPECT_FALSE(may_start(host));
}

}  // namespace
}  // namespace dos
