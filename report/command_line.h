// swreport's command line: its own options in today's Unix form first
// (--stale-days N, --killed, --no-killed, --json, --with-lists DIR,
// -h/--help, -V/--version, read by getopt_long), then siftweed's command tail, which goes through siftweed's own rules (joined
// with blanks, upper-cased, options and "DIR[" found by substring). "--"
// ends swreport's options, so that the tail may begin with "--".
#pragma once
#include <string>
#include <vector>

namespace swreport {

struct CommandLine {
    int stale_days = 180;
    bool list_killed = true;
    bool json = false;
    bool help = false;
    bool version = false;
    std::string with_lists;  // --with-lists: the directory of the edited lists ("" when not asked)
    std::vector<std::string> tail_args;  // siftweed's command tail, as typed
};

// A command line that cannot be used; `message` says why.
struct UsageError {
    std::string message;
};

// Raises UsageError for an unknown option, a missing or bad number, or one
// of swreport's own options standing after the tail has begun.
CommandLine parse_command_line(const std::vector<std::string>& args);

// The text of --help.
std::string help_text();

}  // namespace swreport
