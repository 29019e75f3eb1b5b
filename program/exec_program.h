// Starting another program in place of this one: execv, no shell and no
// search path, argv[0] the program's host path. A reader file that is a DOS
// program is not run itself: a DOS emulator that takes DOSBox's "-c"
// commands is started in its place, with the DOS side mounted as the file
// system table has it and the reader started inside.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"

namespace dos {

class DosFileSystem;

// Does not return on success. Raises 75 when the file may not be run
// (EACCES, ENOEXEC and the like), 67 for lack of descriptors, 53 when missing.
void exec_program(const std::string& host_path, const std::vector<std::string>& args);

// A program to start in place of this one: the file execv runs (also its
// argv[0]) and its arguments argv[1..].
struct ProgramStart {
    std::string program;
    std::vector<std::string> args;
};

// A start that cannot be made, with words for the user that say what was
// looked for or what the emulator could not be given.
struct StartRefused : BasicError {
    std::string words;
};

// What a program file is, by its first bytes: a host program (an ELF image
// or a "#!" script) or a DOS program (everything else: an .EXE begins with
// "MZ" or "ZM", a .COM image with its first instruction).
enum class ProgramKind { host, dos };
ProgramKind program_kind_of(std::string_view first_bytes);
// The same for a file; one that cannot be read counts as a host program,
// whose start then fails as exec says.
ProgramKind program_kind(const std::string& host_path);

// Where the DOS emulator is looked for: SIFTWEED_DOS_EMULATOR (a name looked
// for in PATH, or a path when it holds a "/"; "dosbox" when unset or empty).
struct EmulatorSetting {
    std::string name = "dosbox";
    std::optional<std::string> search_path;  // PATH; nullopt when unset
    static EmulatorSetting from_environment();
};

// The host path of the emulator. A name without "/" is looked for in the
// absolute directories of PATH only (the working directory is the reader's,
// on the DOS side, by then). Raises StartRefused 53 when none is there.
std::string find_emulator(const EmulatorSetting& setting);

// The DOS side as the reader is to find it inside the emulator.
struct DosSession {
    std::map<char, std::string> drive_roots;        // drive letter -> host directory
    std::map<char, std::string> drive_directories;  // drive letter -> "\" or "\LW\SUB"
    char current_drive = 'C';
    std::string program;  // the reader's file name in the current directory
    std::string tail;     // the command tail for the reader ("" or " -hist")
};
// The session of a resolved reader file: every mapped drive, the current
// directory of each, and siftweed's arguments joined with blanks.
DosSession dos_session_of(const std::string& reader_path, const DosFileSystem& fs,
                          const std::vector<std::string>& args);

// The emulator's arguments: "-c" commands that mount each drive (C: first),
// set every drive's current directory, make the current drive current, run
// the reader with its tail and end the emulator. Raises StartRefused 64 for
// what its command line cannot carry unchanged (see exec_program.cpp).
std::vector<std::string> emulator_commands(const DosSession& session);

// How a resolved reader file is started: itself, with siftweed's arguments,
// or, when it is a DOS program, the emulator in its place.
ProgramStart reader_start(const std::string& reader_path, const DosFileSystem& fs,
                          const std::vector<std::string>& args, const EmulatorSetting& emulator);

// Whether exec of the start can be expected to succeed (an executable file).
bool may_start(const ProgramStart& start);

}  // namespace dos
