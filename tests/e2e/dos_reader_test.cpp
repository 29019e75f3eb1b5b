// The hand-back to a DOS reader in a real DOS emulator: siftweed runs, then
// DOSBox (headless) runs our own DOS program as READER.EXE, which writes
// what it was given and what it read into READER.OUT (dos_reader.asm tells
// its lines). The emulator's configuration goes into a home directory of
// the test's own. Without dosbox, or without nasm to build the program,
// these tests are skipped.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

// The directory of PATH that holds an executable "dosbox", or "".
std::string dosbox_on_path() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    std::size_t from = 0;
    while (from <= dirs.size()) {
        std::size_t to = dirs.find(':', from);
        if (to == std::string::npos) to = dirs.size();
        const std::string dir = dirs.substr(from, to - from);
        from = to + 1;
        if (dir.empty()) continue;
        const std::string candidate = dir + "/dosbox";
        if (::access(candidate.c_str(), X_OK) == 0) return dir;
    }
    return "";
}

// The messages of a group file as a DOS reader counts them: its lines "."
// before the end of its text, the first Ctrl-Z.
int messages_in(const std::string& group) {
    int count = 0;
    for (const std::string& line : dump_rows(group.substr(0, group.find('\x1A'))))
        if (line == ".\r") ++count;
    return count;
}

const std::vector<std::string> chain_lines = {"  first, \"line\"  ", "second"};

// READER.OUT as the DOS program writes it.
struct ReaderOut {
    std::string tail;
    std::string cwd;
    std::string d_directory = "none";
    std::string lw_chn = "none";    // the bytes, or "none"
    std::string d_lw_chn = "none";  // the bytes, or "none"
    std::string group = "none";     // the count of messages, or "none"

    std::string text() const {
        auto dumped = [](const std::string& bytes) { return bytes == "none" ? bytes : "[" + bytes + "]"; };
        return crlf({"TAIL=[" + tail + "]", "CWD=" + cwd, "D=" + d_directory, "LW.CHN=" + dumped(lw_chn),
                     "D:LW.CHN=" + dumped(d_lw_chn), "GROUP.DLU=" + group});
    }
};

class DosReader : public TempDrive {
protected:
    void SetUp() override {
        TempDrive::SetUp();
        if (std::string(DOS_READER_EXE).empty())
            GTEST_SKIP() << "nasm is not installed, so the DOS reader of the tests is not built "
                            "(tools/install-deps test installs nasm and dosbox)";
        if (dosbox_on_path().empty())
            GTEST_SKIP() << "dosbox is not installed (tools/install-deps test installs it): "
                            "the DOS reader is not run in a real emulator";
        home_ = root_.string() + ".home";
        fs::create_directories(home_);
    }
    void TearDown() override {
        std::error_code ec;
        if (!home_.empty()) fs::remove_all(home_, ec);
        TempDrive::TearDown();
    }

    void install_dos_reader(const std::string& relative) const {
        fs::create_directories(path(relative).parent_path());
        fs::copy_file(DOS_READER_EXE, path(relative), fs::copy_options::overwrite_existing);
        // A DOS program needs no execute permission on the host.
        fs::permissions(path(relative), fs::perms::owner_read | fs::perms::owner_write);
    }

    // A run of siftweed whose DOS reader runs in headless DOSBox, found on
    // PATH as "dosbox" (SIFTWEED_DOS_EMULATOR unset), writing nothing into
    // the user's home.
    RunOptions dosbox_run(const std::string& cwd) const {
        RunOptions options;
        options.cwd = cwd;
        options.keys = "x";
        options.env = {{"SIFTWEED_DOS_EMULATOR", ""},
                       {"HOME", home_},
                       {"XDG_CONFIG_HOME", home_ + "/.config"},
                       {"XDG_DATA_HOME", home_ + "/.local/share"},
                       {"XDG_CACHE_HOME", home_ + "/.cache"},
                       {"SDL_VIDEODRIVER", "dummy"},
                       {"SDL_AUDIODRIVER", "dummy"}};
        return options;
    }

    static void expect_handed_back(const RunResult& r) {
        EXPECT_EQ(r.status, 0) << r.errors;
        // The screen is dumped before the emulator starts; what DOSBox
        // writes to standard output follows it.
        const std::vector<std::string> rows = dump_rows(r.screen);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0], "Returning to Loftwing...");
    }

    std::string home_;
};

// After a real run the DOS program runs in C:\LW, as "siftweed.rbo" says,
// with siftweed's command tail as typed, and reads the two lines of the
// "lw.chn" just written.
TEST_F(DosReader, RunsInTheReaderDirectoryWithTheCommandTail) {
    install_dos_reader("LW/READER.EXE");
    write("SW/siftweed.rbo", crlf({"C:\\LW"}));
    write("SW/kill.chn", crlf({chain_lines[0], chain_lines[1], "third"}));

    const RunResult r = siftweed({"-hist", "Two  words", "50%"}, dosbox_run("SW"));

    expect_handed_back(r);
    ASSERT_TRUE(exists("LW/READER.OUT")) << r.screen << r.errors;
    EXPECT_EQ(read("LW/READER.OUT"),
              (ReaderOut{.tail = " -hist Two  words 50%", .cwd = "C:\\LW", .lw_chn = crlf(chain_lines)}.text()));
}

// The DOS program reads the group file siftweed just filtered: lines ending
// in CR LF, and a Ctrl-Z tail kept, after which its dots are no messages;
// it counts the messages siftweed kept. The group file and the kill list it
// writes, in capitals, are found and filtered by the next run.
TEST_F(DosReader, FilesMeet) {
    const std::string ctrl_z_tail = "\x1A" + crlf({".", "."});
    const std::string group = crlf({"From: a", "Subject: x", "", "hello", "."}) +
                              crlf({"From: b", "Subject: y", "", "buy SPAM now", "."}) +
                              crlf({"From: c", "Subject: z", "", "bye", "."}) + ctrl_z_tail;
    install_dos_reader("LW/READER.EXE");
    write("LW/siftweed.rbo", crlf({"C:\\LW"}));
    write("LW/kill.chn", crlf(chain_lines));
    write("LW/siftweed.grp", crlf({"group.dlu"}));
    write("LW/siftweed.dat", crlf({"SPAM"}));
    write("LW/group.dlu", group);

    const RunResult first = siftweed({}, dosbox_run("LW"));

    expect_handed_back(first);
    const std::string filtered = read("LW/group.dlu");
    EXPECT_EQ(filtered.find("SPAM"), std::string::npos) << filtered;
    EXPECT_TRUE(filtered.ends_with(ctrl_z_tail)) << filtered;
    EXPECT_EQ(messages_in(filtered), 2) << filtered;
    EXPECT_EQ(read("LW/READER.OUT"),
              (ReaderOut{.tail = "", .cwd = "C:\\LW", .lw_chn = crlf(chain_lines), .group = "2"}.text()));
    const std::vector<std::string> names = this->names("LW");
    EXPECT_NE(std::find(names.begin(), names.end(), "NEWGROUP.DLU"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "NEWGROUP.SWL"), names.end());

    write("LW/siftweed.grp", crlf({"group.dlu", "newgroup.dlu"}));
    const RunResult second = siftweed({"-LW"}, dosbox_run("LW"));

    EXPECT_EQ(second.status, 0) << second.errors;
    const std::string new_group = read("LW/NEWGROUP.DLU");
    EXPECT_EQ(new_group.find("CHEAP WATCHES"), std::string::npos) << new_group;
    EXPECT_NE(new_group.find(crlf({"From: ann", "Subject: one", "", "kept", "."})), std::string::npos) << new_group;
    EXPECT_NE(new_group.find(crlf({"From: cy", "Subject: three", "", "kept too", "."})), std::string::npos)
        << new_group;
    EXPECT_TRUE(new_group.ends_with("\x1A")) << new_group;
    EXPECT_EQ(messages_in(new_group), 2) << new_group;
}

// Drive C:'s host directory holds blanks, the marks of a shell and of
// DOSBox's own (redirections, "%" of a variable): it is mounted all the same.
TEST_F(DosReader, HostDirectoryWithBlanksAndMarks) {
    const std::string c = "my dos <c>|&;'100%PATH%";
    install_dos_reader(c + "/LW/READER.EXE");
    write(c + "/SW/siftweed.rbo", crlf({"C:\\LW"}));
    write(c + "/SW/kill.chn", crlf(chain_lines));
    RunOptions options = dosbox_run(c + "/SW");
    options.env["DOS_DRIVE_C"] = path(c).string();

    const RunResult r = siftweed({"-hist"}, options);

    expect_handed_back(r);
    EXPECT_EQ(read(c + "/LW/READER.OUT"),
              (ReaderOut{.tail = " -hist", .cwd = "C:\\LW", .lw_chn = crlf(chain_lines)}.text()));
}

// Drive D: is mounted too, and keeps the current directory siftweed gave
// it: the reader's directory D:\LW holds "lw.chn", while the reader itself
// is looked for, and runs, in the current directory of C:.
TEST_F(DosReader, SecondDriveMounted) {
    fs::create_directories(path("DDRIVE/LW"));
    install_dos_reader("SW/READER.EXE");
    write("SW/siftweed.rbo", crlf({"D:\\LW"}));
    write("SW/kill.chn", crlf(chain_lines));
    RunOptions options = dosbox_run("SW");
    options.env["DOS_DRIVE_D"] = path("DDRIVE").string();

    const RunResult r = siftweed({"-hist"}, options);

    expect_handed_back(r);
    EXPECT_EQ(read("DDRIVE/LW/lw.chn"), crlf(chain_lines));
    EXPECT_EQ(read("SW/READER.OUT"),
              (ReaderOut{.tail = " -hist", .cwd = "C:\\SW", .d_directory = "\\LW", .d_lw_chn = crlf(chain_lines)}
                   .text()));
}

// A command tail that the emulator's shell would take for a redirection is
// not given to it: the reader is not started, and the words say why.
TEST_F(DosReader, RedirectionInTheTailIsRefused) {
    install_dos_reader("LW/READER.EXE");
    write("SW/siftweed.rbo", crlf({"C:\\LW"}));
    write("SW/kill.chn", crlf(chain_lines));

    const RunResult r = siftweed({"-hist", ">C:\\LW\\GROUP.DLU"}, dosbox_run("SW"));

    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(exists("LW/READER.OUT"));
    EXPECT_FALSE(exists("LW/GROUP.DLU"));
    EXPECT_NE(r.errors.find("is a DOS program and could not be started: the command tail holds"), std::string::npos)
        << r.errors;
    EXPECT_NE(r.screen.find("Illegal function call in line 0 of module SIFTWEED"), std::string::npos) << r.screen;
}

}  // namespace
}  // namespace e2e
