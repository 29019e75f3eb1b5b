// The process entry shared by both programs. It owns the runtime (console,
// DOS file system, channels, error traps), runs the program body, and ends
// the program in exactly one place: normally (status 0), with the fatal error
// report (status 1; also for an exception no step takes, 7 "Out of memory"
// when memory ran out), after a keyboard break (status 130) or a request to
// end (SIGTERM, SIGHUP, SIGQUIT: 128 + its number), at the end of redirected
// keyboard input (status 0), or at an early end (its own status). Every way
// out closes all channels (a break drops the outputs being written) and
// leaves the console finished (terminal restored, or the screen dumped).
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dos/channel_table.h"
#include "console/console.h"
#include "dos/dos_fs.h"
#include "dos/traps.h"
#include "program/exec_program.h"

namespace dos {

struct Runtime {
    Runtime(std::string module_name, std::vector<std::string> arguments,
            std::unique_ptr<Console> console, DosFileSystem file_system);

    // The module name of the fatal error report, in capitals ("SIFTWEED").
    std::string module;
    // The program's own arguments, argv[1..], as typed.
    std::vector<std::string> args;
    // The command tail as the program sees it (leading blanks dropped,
    // a..z upper-cased, at most 127 bytes).
    std::string tail;

    std::unique_ptr<Console> console_owner;
    Console& console;
    DosFileSystem fs;
    Channels channels;
    Traps traps;

    // Words for the user, one line each, written to standard error when the
    // program ends or starts another, after the console is released.
    std::vector<std::string> closing_words;
    void say_closing_words();

    // The exit status when the program body returns: 0, or what the body
    // set (a run that told a problem).
    int status_at_end = 0;

    // Starts another program in place of this one: all channels are closed
    // and the console finished first. Returns only by raising the error of a
    // failed start.
    void start_program(const ProgramStart& start);
};

using ProgramBody = std::function<void(Runtime&)>;

// The version of the programs, as "--version" prints it.
inline constexpr std::string_view program_version = SIFTWEED_VERSION;

// True when the one argument is "--version".
bool version_asked(int argc, const char* const* argv);
// Prints the program's name in lower case and the version on standard
// output; 0, or 1 when standard output cannot be written.
int print_version(std::string_view program);

// Runs a program body in a fresh runtime and returns its exit status; a
// request for the version is answered without one.
int run_program(std::string module_name, int argc, const char* const* argv, const ProgramBody& body);

// The same with a given console and file system (for tests).
int run_program(Runtime& runtime, const ProgramBody& body);

}  // namespace dos
