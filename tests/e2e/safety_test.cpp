// No text of a list file or of the command line is ever run: group list
// entries, "kill-.grp" lines and the work directory are names and patterns
// of files in the work directory and nothing else, whatever shell
// metacharacters they hold, and the reader is started by exec alone.
//
// Every payload would create a file named "mark" if a shell read it (each
// holds a redirection, which works in capitals too, as the command tail is
// upper-cased). After each run no such file exists anywhere on the drive, and
// exactly the files that the texts name literally have been acted on.
#include <unistd.h>

#include <cctype>
#include <ostream>
#include <set>
#include <sstream>

#include "child.h"
#include "group_files.h"
#include "harness.h"

namespace e2e {
namespace {

using Names = std::vector<std::string>;

class SafetyDrive : public TempDrive {
protected:
    // Every file or directory named "mark" (any letter case) on the drive.
    Names marks() const {
        Names found;
        for (const auto& entry : fs::recursive_directory_iterator(root_)) {
            std::string name = entry.path().filename().string();
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (name == "mark") found.push_back(fs::relative(entry.path(), root_).string());
        }
        return found;
    }
};

// A group file with one message, which the kill text hits: filtering leaves
// nothing of it, and the empty group file is deleted.
const std::string doomed = message_group(1, 3, 30, 1).before;

const Names metachar_names = {
    "a;>mark", "b|>mark", "c$(>mark)", "d`>mark`", "e>mark", "f&>mark", "g;touch mark", "h'>mark'",
};

// "kill-.grp" deletes what each line names in the work directory, and nothing
// else: lines that name no file delete nothing, and none is run.
TEST_F(SafetyDrive, UnwantedGroupLinesAreOnlyNames) {
    for (const auto& n : metachar_names) write("NEWS/" + n, "x");
    write("NEWS/keep.dlu", "x");
    write("NEWS/other;dlu", "x");
    Names lines = metachar_names;
    for (const char* l : {">mark", ";>mark", "|>mark", "$(>mark)", "`>mark`", "x && >mark", "*;>mark", "keep.dlu;>mark",
                          "keep.dlu > mark", "keep.dlu\t>mark"})
        lines.push_back(l);
    write("HOME/kill-.grp", crlf(lines));
    RunOptions in_home;
    in_home.cwd = "HOME";

    const RunResult result = siftweed({"-LW", "-HIST", "DIR[\\NEWS]"}, in_home);

    EXPECT_EQ(result.status, 0) << result.screen;
    EXPECT_EQ(names("NEWS"), (Names{"keep.dlu", "other;dlu"}));
    EXPECT_EQ(names("HOME"), (Names{"kill-.grp"}));
    EXPECT_EQ(marks(), Names{});
}

// Plain entries open the file of that very name; wildcard entries list the
// files whose names match the pattern as it stands.
TEST_F(SafetyDrive, GroupListEntriesAreOnlyNamesAndPatterns) {
    Names entries;
    for (const auto& n : metachar_names) {
        write("NEWS/" + n + ".dlu", doomed);
        entries.push_back(n + ".dlu");
    }
    // Patterns that name some of those files, and some that name nothing.
    for (const auto& n : {"list1;>mark", "list2$(>mark)"}) write("NEWS/" + std::string(n), doomed);
    write("NEWS/keep.dlu", doomed);
    for (const char* e : {"list1;>mark*", "list?$(>mark)", "*;>mark", "*`>mark`*", "*|>mark", "*.dlu /b > mark",
                          "*.dlu & >mark", "*.dlu;>mark", "$(>mark)*", "*.dlu /b >mark <"})
        entries.push_back(e);
    write("HOME/siftweed.grp", crlf(entries));
    write("HOME/siftweed.dat", crlf({std::string(kill_text)}));
    RunOptions in_home;
    in_home.cwd = "HOME";

    const RunResult result = siftweed({"-LW", "-HIST", "DIR[\\NEWS]"}, in_home);

    EXPECT_EQ(result.status, 2) << result.screen;
    EXPECT_EQ(names("NEWS"), Names{"keep.dlu"}) << "every group file named is filtered away, and only those";
    EXPECT_EQ(read("NEWS/keep.dlu"), doomed);
    EXPECT_EQ(names("HOME"), (Names{"siftweed.dat", "siftweed.grp"}));
    EXPECT_EQ(marks(), Names{});
}

// The work directory as typed in "DIR[" (upper-cased like the whole command
// tail) and as it is on disk ("/" separates there too).
struct WorkDirectory {
    std::string name;
    std::string typed;
    std::string on_disk;
};

void PrintTo(const WorkDirectory& w, std::ostream* os) { *os << w.name; }

class SafetyWorkDirectory : public SafetyDrive, public ::testing::WithParamInterface<WorkDirectory> {};

TEST_P(SafetyWorkDirectory, IsOnlyADirectory) {
    const WorkDirectory& w = GetParam();
    const GroupText a = message_group(4, 3, 30, 2);
    const GroupText b = message_group(3, 3, 30, 3);
    const std::string dir = "NEWS/" + w.on_disk + "/";
    write(dir + "a.dlu", a.before);
    write(dir + "b.dlu", b.before);
    write(dir + "gone.dlu", "x");
    write("HOME/siftweed.grp", crlf({"a*.dlu", "b.dlu"}));
    write("HOME/siftweed.dat", crlf({std::string(kill_text)}));
    write("HOME/kill-.grp", crlf({"gone.dlu"}));
    RunOptions in_home;
    in_home.cwd = "HOME";

    const RunResult result = siftweed({"-LW", "-HIST", "DIR[\\NEWS\\" + w.typed + "]"}, in_home);

    EXPECT_EQ(result.status, 0) << result.screen;
    EXPECT_EQ(names(dir), (Names{"a.dlu", "b.dlu"}));
    EXPECT_EQ(read(dir + "a.dlu"), a.after);
    EXPECT_EQ(read(dir + "b.dlu"), b.after);
    EXPECT_EQ(marks(), Names{});
}

INSTANTIATE_TEST_SUITE_P(Safety, SafetyWorkDirectory, ::testing::Values(
    WorkDirectory{"Semicolon", "A;>MARK", "a;>mark"},
    WorkDirectory{"Pipe", "B|>MARK", "b|>mark"},
    WorkDirectory{"CommandSubstitution", "C$(>MARK)", "c$(>mark)"},
    WorkDirectory{"Backquotes", "D`>MARK`", "d`>mark`"},
    WorkDirectory{"Redirection", "E>MARK", "e>mark"},
    WorkDirectory{"Ampersand", "F&>MARK", "f&>mark"},
    WorkDirectory{"ListingOptionAndRedirection", "G /B >MARK", "g /b >mark"}),
    [](const ::testing::TestParamInfo<WorkDirectory>& info) { return info.param.name; });

// The reader: started by exec in place of siftweed (the same process), with
// siftweed's arguments as they were typed, from a directory whose name holds
// metacharacters; a file whose name merely begins with "READER.EXE" is never
// started.
class SafetyReader : public SafetyDrive {
protected:
    void SetUp() override {
        SafetyDrive::SetUp();
        write("HOME/kill.chn", crlf({"one", "two"}));
    }

    // A script that writes its process id, $0 and its arguments, one a
    // line, into "reader.log" in the drive root.
    void install_reader(const std::string& relative) const {
        write(relative, "#!/bin/sh\n{ echo $$; printf '%s\\n' \"$0\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" +
                            path("reader.log").string() + "'\n: >mark\n");
        fs::permissions(path(relative), fs::perms::owner_exec, fs::perm_options::add);
    }

    Ended run(const std::vector<std::string>& args) const {
        Child child({.binary = SIFTWEED_BIN, .args = args, .drive = root_, .cwd = path("HOME"),
                     .screen_file = path("screen"), .keys = "x"});
        pid_ = child.pid();
        return child.wait();
    }

    mutable pid_t pid_ = 0;
};

TEST_F(SafetyReader, StartedByExecWithItsArgumentsUntouched) {
    const std::string reader_dir = "LW;>mark $(>mark) `>mark`";
    write("HOME/siftweed.rbo", crlf({"C:\\" + reader_dir}));
    install_reader(reader_dir + "/READER.EXE");
    const std::vector<std::string> args = {"-hist", "x;>mark", "$(>mark)", "`>mark`", "|>mark", "a b", "'>mark'"};

    const Ended ended = run(args);

    ASSERT_TRUE(exists("reader.log")) << "the reader was not started; screen:\n" << ended.screen;
    std::istringstream log(read("reader.log"));
    std::string line;
    Names logged;
    while (std::getline(log, line)) logged.push_back(line);
    Names expected = {std::to_string(pid_), path(reader_dir + "/READER.EXE").string()};
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(logged, expected) << "process id, program and arguments";
    // The reader's own "mark" (its last command) is in its directory; no other.
    EXPECT_EQ(marks(), Names{reader_dir + "/mark"});
}

TEST_F(SafetyReader, ANameThatOnlyBeginsWithTheReadersIsNeverStarted) {
    write("HOME/siftweed.rbo", crlf({"C:\\LW"}));
    install_reader("LW/READER.EXE;>mark");
    install_reader("LW/READER.EXE >mark");
    install_reader("LW/READER.EXE.sh");

    const Ended ended = run({"-hist"});

    EXPECT_EQ(ended.status, 1) << ended.screen;
    EXPECT_NE(ended.screen.find("File not found"), std::string::npos) << ended.screen;
    EXPECT_FALSE(exists("reader.log"));
    EXPECT_EQ(marks(), Names{});
}

}  // namespace
}  // namespace e2e
