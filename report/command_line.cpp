/*
 * Splits the arguments in two: a leading run read by getopt_long, and the rest kept word for word
 * as siftweed's tail. The cut is made first, by asking siftweed's own holds_run_word about the
 * words, so getopt_long never sees a tail word. Options are stored as they are met, so a later one
 * overrides an earlier one, and a refused command line leaves as a UsageError. Help and version
 * only set flags for the caller to act on.
 */
#include "report/command_line.h"

#include <getopt.h>

#include <charconv>
#include <string_view>

#include "filter/run_options.h"

namespace swreport {

namespace {

// The whole text must be the number: "30x" parses as 30 but stops before the x and is refused. A
// number too large for int comes back as an error code, and "-5" parses but fails the last test.
int stale_days_value(std::string_view text) {
    int value = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 0)
        throw UsageError{"--stale-days needs a whole number of days, 0 or more, not '" + std::string(text) + "'"};
    return value;
}

bool is_own_option(std::string_view arg) {
    for (std::string_view own : {"--killed", "--no-killed", "--json", "--help", "--version", "-h", "-V"})
        if (arg == own) return true;
    // Text that starts with the name without being equal to it is longer, so the index is in
    // range: "--stale-days=30" has its '=' at index 12, the length of the name.
    for (std::string_view with_value : {"--stale-days", "--with-lists"})
        if (arg == with_value || (arg.starts_with(with_value) && arg[with_value.size()] == '=')) return true;
    return false;
}

// The codes run from 1 to 5, clear of the letters 'h' and 'V', of '?' and of getopt_long's end
// mark -1.
enum OptionCode { stale_days_code = 1, killed_code, no_killed_code, json_code, with_lists_code };

// Reads swreport's own options with getopt_long: long ones may be
// abbreviated, and getopt_long itself says what is wrong with one (an
// empty UsageError follows).
void read_own_options(std::vector<std::string> own, CommandLine& line) {
    // getopt_long starts at index 1, so without this word the first option would be skipped. It
    // goes in before the pointers below are taken, since an insertion moves the strings.
    own.insert(own.begin(), "swreport");  // the name getopt_long's messages begin with
    std::vector<char*> argv;
    for (std::string& w : own) argv.push_back(w.data());
    argv.push_back(nullptr);
    // With a null third field getopt_long returns the fourth, which the switch below tells apart.
    // A new option also needs a place in is_own_option and in help_text.
    static const option long_options[] = {{"stale-days", required_argument, nullptr, stale_days_code},
                                          {"killed", no_argument, nullptr, killed_code},
                                          {"no-killed", no_argument, nullptr, no_killed_code},
                                          {"json", no_argument, nullptr, json_code},
                                          {"with-lists", required_argument, nullptr, with_lists_code},
                                          {"help", no_argument, nullptr, 'h'},
                                          {"version", no_argument, nullptr, 'V'},
                                          {nullptr, 0, nullptr, 0}};
    // Without the reset a second parse in the same process would go on from where the last one
    // stopped.
    optind = 0;  // a fresh scan (also of getopt's own state)
    opterr = 1;
    const int count = static_cast<int>(own.size());
    // The leading '+' stops the scan at the first word that is no option, so the words are not
    // reordered and optind points at that word.
    for (int c; (c = ::getopt_long(count, argv.data(), "+hV", long_options, nullptr)) != -1;) {
        switch (c) {
            case stale_days_code: line.stale_days = stale_days_value(optarg); break;
            case killed_code: line.list_killed = true; break;
            case no_killed_code: line.list_killed = false; break;
            case json_code: line.json = true; break;
            case with_lists_code:
                line.with_lists = optarg;
                // "--with-lists=" gives an empty value, which in CommandLine means that the option
                // was not given.
                if (line.with_lists.empty()) throw UsageError{"--with-lists needs a directory"};
                break;
            case 'h': line.help = true; break;
            case 'V': line.version = true; break;
            default: throw UsageError{""};
        }
    }
    // For "--json foo" the words are swreport, --json, foo: the scan stops with optind 2, below
    // the count of 3, and foo is named.
    if (optind < count)
        throw UsageError{"'" + own[static_cast<std::size_t>(optind)] +
                         "' is no option of swreport and no word of siftweed's command line"};
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine line;
    // swreport's own options run up to "--" or to the first word siftweed
    // takes something from (an option text, "help" or "dir["); a word that
    // begins with "--" is swreport's ("--help").
    std::size_t i = 0;
    while (i < args.size() && args[i] != "--" && (args[i].starts_with("--") || !siftweed::holds_run_word(args[i]))) ++i;
    read_own_options({args.begin(), args.begin() + static_cast<long>(i)}, line);
    // The "--" itself goes to neither side. Only this first one is dropped; a later one is an
    // ordinary tail word.
    const bool after_double_dash = i < args.size() && args[i] == "--";
    if (after_double_dash) ++i;
    // Past "--" everything is tail; before it, one of swreport's options
    // standing among the tail would silently become part of it.
    for (std::size_t k = i; k < args.size(); ++k) {
        if (!after_double_dash && is_own_option(args[k]))
            throw UsageError{"'" + args[k] + "' must come before siftweed's options"};
        line.tail_args.push_back(args[k]);
    }
    return line;
}

// The defaults named here repeat the initial values in CommandLine and must change with them.
std::string help_text() {
    return "Usage: swreport [OPTION]... [--] [SIFTWEED-OPTION]... [DIR[<path>]]\n"
           "Show what siftweed would kill if it ran now, and how healthy the kill lists\n"
           "are. Reads the files siftweed reads and changes none of them.\n"
           "\n"
           "  --stale-days N  mark kill texts not hit for more than N days (default 180)\n"
           "  --killed        list every message or line that would be killed (default)\n"
           "  --no-killed     give the counts only\n"
           "  --json          write the report as one JSON document\n"
           "  --with-lists DIR  also show what the kill lists in DIR (siftweed.dat,\n"
           "                  <base>.swl; a list not there is the current one) would\n"
           "                  kill or spare that the current lists do not\n"
           "  -h, --help      show this help and exit\n"
           "  -V, --version   show the version and exit\n"
           "  --              end of swreport's options\n"
           "\n"
           "Long options may be abbreviated (--no-k). swreport's own options come\n"
           "first; they end at \"--\" or at the first of siftweed's words.\n"
           "The rest of the command line is siftweed's, read as siftweed reads it (any\n"
           "case, anywhere): -case, -hist, -zerodlu, -killgrp and dir[<path>] steer the\n"
           "report; -lw, -sample and help change nothing here.\n"
           "\n"
           "Exit status: 0 when the report is written, 1 when a file the report needs\n"
           "cannot be read, 2 for a usage error.\n";
}

}  // namespace swreport
