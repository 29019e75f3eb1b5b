/*
 * Splits the arguments into swreport's own settings and the tail meant for siftweed.
 * parse_command_line takes options from the front until "--" or the first argument that does not
 * begin with two dashes, then copies the rest into tail_args in order. Malformed input raises
 * UsageError, so a caller gets a complete CommandLine or none.
 */
#include "report/command_line.h"

#include <charconv>
#include <string_view>

namespace swreport {

namespace {

constexpr std::string_view stale_days_option = "--stale-days";

// The whole text has to be the number: "12x" stops short of the end, an overflow sets ec, and "-1"
// parses but is below 0.
int stale_days_value(std::string_view text) {
    int value = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 0)
        throw UsageError{"--stale-days needs a whole number of days, 0 or more, not '" + std::string(text) + "'"};
    return value;
}

bool is_own_option(std::string_view arg) {
    // These names repeat those parse_command_line handles; one missing here would slip into the
    // tail unnoticed when it stands too late.
    for (std::string_view own : {"--killed", "--no-killed", "--json", "--help", "--version"})
        if (arg == own) return true;
    return arg == stale_days_option || arg.starts_with(std::string(stale_days_option) + "=");
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine line;
    std::size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (!arg.starts_with("--")) break;
        if (arg == "--killed") {
            // Of several settings of the same option, the last one wins.
            line.list_killed = true;
        } else if (arg == "--no-killed") {
            line.list_killed = false;
        } else if (arg == "--json") {
            line.json = true;
        } else if (arg == "--help") {
            // Parsing goes on after this, so a bad option further along still raises UsageError.
            line.help = true;
        } else if (arg == "--version") {
            line.version = true;
        } else if (arg == stale_days_option) {
            if (++i == args.size()) throw UsageError{"--stale-days needs a number of days"};
            // The next argument is taken as the value whatever it looks like, so "--stale-days
            // --json" fails on "--json" as a number.
            line.stale_days = stale_days_value(args[i]);
        } else if (arg.starts_with(std::string(stale_days_option) + "=")) {
            // The extra 1 skips the equals sign; "--stale-days=" leaves empty text, which is
            // refused.
            line.stale_days = stale_days_value(arg.substr(stale_days_option.size() + 1));
        } else {
            throw UsageError{"unknown option '" + std::string(arg) + "'"};
        }
    }
    // Past "--" everything is tail; before it, one of swreport's options
    // standing among the tail would silently become part of it.
    const bool after_double_dash = i > 0 && args[i - 1] == "--";
    // So "-case --json" is an error, while "-- --json" hands "--json" on in the tail.
    for (std::size_t k = i; k < args.size(); ++k) {
        if (!after_double_dash && is_own_option(args[k]))
            throw UsageError{"'" + args[k] + "' must come before siftweed's options"};
        line.tail_args.push_back(args[k]);
    }
    return line;
}

std::string help_text() {
    return "Usage: swreport [OPTION]... [SIFTWEED-OPTION]... [DIR[<path>]]\n"
           "Show what siftweed would kill if it ran now, and how healthy the kill lists\n"
           "are. Reads the files siftweed reads and changes none of them.\n"
           "\n"
           "  --stale-days N  mark kill texts not hit for more than N days (default 180)\n"
           "  --killed        list every message or line that would be killed (default)\n"
           "  --no-killed     give the counts only\n"
           "  --json          write the report as one JSON document\n"
           "  --help          show this help and exit\n"
           "  --version       show the version and exit\n"
           "  --              end of swreport's options\n"
           "\n"
           "The rest of the command line is siftweed's, read as siftweed reads it (any\n"
           "case, anywhere): -case, -hist, -zerodlu, -killgrp and dir[<path>] steer the\n"
           "report; -lw, -sample and help change nothing here.\n"
           "\n"
           "Exit status: 0 when the report is written, 1 when a file the report needs\n"
           "cannot be read, 2 for a usage error.\n";
}

}  // namespace swreport
