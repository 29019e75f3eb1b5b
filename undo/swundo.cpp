/*
 * Turns a command line into one of three actions on the kept runs: listing them, showing one, or
 * restoring one. run parses first, so that help, version and malformed commands are dealt with
 * before the state directory is opened. run_command then opens that directory, resolves the run
 * word to one id, reads that run and hands it to show_run or restore_run. Usage can be thrown by
 * parse or, later, by named_run, and run turns both into exit status 2. Text taken from a run's
 * records is passed through escape_controls before it is printed here.
 */
#include "undo/swundo.h"

#include <getopt.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "errors/control.h"
#include "errors/error.h"
#include "program/process.h"
#include "state/state_files.h"
#include "dos/text.h"
#include "state/killed_store.h"
#include "state/state_dir.h"
#include "state/run_log.h"
#include "state/store_manifest.h"
#include "undo/kept_run.h"
#include "undo/restore.h"

namespace swundo {

namespace {

using siftweed::DeletedEntry;
using siftweed::escape_controls;
using siftweed::KilledEntry;
using siftweed::RunManifest;

// Thrown to end the command with status 2. An empty message means the reason is already on stderr,
// so run then prints only the hint about --help.
struct Usage {
    std::string message;
};

struct CommandLine {
    bool help = false;
    bool version = false;
    bool dry_run = false;
    std::vector<std::string> words;  // the command and its operands
};

// The options by getopt_long: long ones may be abbreviated ("--dry"), and
// getopt_long itself says what is wrong with an option it does not know.
CommandLine parse(const std::vector<std::string>& args) {
    CommandLine line;
    std::vector<std::string> words = args;
    // It also fills slot 0, which getopt_long skips; without it the first real argument would
    // never be scanned.
    words.insert(words.begin(), "swundo");  // the name getopt_long's messages begin with
    // These pointers lead into the strings of words, so words must not grow or be reassigned until
    // the operands have been copied out below. getopt_long reorders the pointers, not the strings,
    // which is why words itself keeps the old order.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    static const option long_options[] = {{"dry-run", no_argument, nullptr, 'n'},
                                          {"help", no_argument, nullptr, 'h'},
                                          {"version", no_argument, nullptr, 'V'},
                                          {nullptr, 0, nullptr, 0}};
    optind = 0;  // a fresh scan (also of getopt's own state)
    opterr = 1;
    for (int c; (c = ::getopt_long(static_cast<int>(words.size()), argv.data(), "nhV", long_options, nullptr)) != -1;) {
        switch (c) {
            case 'n': line.dry_run = true; break;
            case 'h': line.help = true; break;
            case 'V': line.version = true; break;
            default: throw Usage{""};  // getopt_long has said why
        }
    }
    // getopt_long has moved the options in front of the other words, in
    // argv: what is left after optind is read from there.
    for (int i = optind; i < static_cast<int>(words.size()); ++i) line.words.push_back(argv[static_cast<std::size_t>(i)]);
    // Help and version come before the checks on the command, so "swundo --help foo" shows the
    // help instead of complaining about foo.
    if (line.help || line.version) return line;
    // No words at all means the list. Past these checks a command is known and has a run word
    // after it, which run_command relies on when it reads words[1]. "show R G X" makes four words
    // and is refused; restore may have any number of names.
    if (!line.words.empty()) {
        const std::string& command = line.words[0];
        if (command != "show" && command != "restore") throw Usage{"unknown command '" + command + "'"};
        if (line.words.size() < 2) throw Usage{command + " needs a run id"};
        if (command == "show" && line.words.size() > 3) throw Usage{"show takes a run id and at most one group"};
    }
    return line;
}

const char* help_text =
    "Usage: swundo [-n|--dry-run] [show RUN [GROUP] | restore RUN [NAME]...]\n"
    "Look back at what siftweed runs killed and deleted, and put it back.\n"
    "\n"
    "  swundo                  list the kept runs: id, date, work directory,\n"
    "                          messages killed, files deleted\n"
    "  swundo show RUN [GROUP] what the run killed, with each message's first line\n"
    "                          and the kill text that took it, and what it deleted\n"
    "  swundo restore RUN [NAME]...\n"
    "                          put the run's deleted files back under their names\n"
    "                          (never over an existing file) and append its killed\n"
    "                          messages and lines to their group files; NAME picks\n"
    "                          files and groups by name, all when none is given;\n"
    "                          only what is missing is put back\n"
    "  -n, --dry-run           say what restore would do, and do nothing\n"
    "  -h, --help              show this help and exit\n"
    "  -V, --version           show the version and exit\n"
    "\n"
    "RUN is a run id as the list shows it, any beginning of one that no other\n"
    "run shares, or \"last\" for the latest run.\n"
    "\n"
    "A restored message is killed again by the next siftweed run unless the kill\n"
    "list is changed first.\n"
    "\n"
    "Exit status: 0 when done, 1 when something could not be done, 2 for a usage\n"
    "error.\n";

// The part after the last separator or drive colon: "C:\MAIL\A.MSG" gives "A.MSG". With no
// separator find_last_of returns npos, and npos + 1 wraps to 0, so the whole name is kept.
std::string leaf(const std::string& dos_name) { return dos_name.substr(dos_name.find_last_of("\\/:") + 1); }

bool same_name(const std::string& a, const std::string& b) { return dos::lower(a) == dos::lower(b); }

// The group name a killed record belongs to: its DOS name without the work directory.
std::string group_of(const KeptRun& run, const KilledEntry& k) {
    // The cut goes by length alone: a work directory of 8 characters and a name of 11 leave the
    // last 3. The min keeps substr from throwing when the name is the shorter one; the result is
    // then "".
    return k.group_dos.substr(std::min(run.manifest.work_dir_dos.size(), k.group_dos.size()));
}

// The ids of the kept runs, oldest first (an id begins with the run's date
// and time). A hidden name is no run, and nor is anything but a directory.
std::vector<std::string> kept_run_ids(const dos::host::HeldDirectory& killed) {
    std::vector<std::string> ids;
    for (const std::string& id : dos::directory_names(killed)) {
        const auto st = killed.entry(id);
        if (!id.starts_with(".") && st && st->kind == dos::host::Kind::directory) ids.push_back(id);
    }
    // named_run takes the last element for "last", so this order decides which run that is.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The run a word of the command line names: "last" for the latest run, a
// whole run id, or the beginning of exactly one. "" when it names none; a
// beginning shared by several runs is a usage error.
std::string named_run(const dos::host::HeldDirectory& killed, const std::string& word) {
    const std::vector<std::string> ids = kept_run_ids(killed);
    if (word == "last") return ids.empty() ? "" : ids.back();
    // A whole id is looked for before beginnings, so a run whose id is also the beginning of
    // another's can still be named: with "A1" and "A1-2" kept, "A1" means the first and is not
    // ambiguous.
    if (std::find(ids.begin(), ids.end(), word) != ids.end()) return word;
    std::vector<std::string> matches;
    // Every id starts with the empty string, so an empty word is ruled out; otherwise it would
    // pick the run whenever just one is kept.
    for (const std::string& id : ids)
        if (!word.empty() && id.starts_with(word)) matches.push_back(id);
    if (matches.size() > 1) {
        // Appended piece by piece: "text" + std::string draws a false
        // overlap warning from the release build's optimiser.
        std::string message = "'";
        message += escape_controls(word);
        message += "' begins several run ids: ";
        for (std::size_t i = 0; i < matches.size(); ++i) {
            if (i) message += ", ";
            message += escape_controls(matches[i]);
        }
        throw Usage{message};
    }
    return matches.empty() ? "" : matches[0];
}

int list_runs(const dos::host::HeldDirectory& killed) {
    int shown = 0;
    for (const std::string& id : kept_run_ids(killed)) {
        KeptRun run;
        try {
            run = read_kept_run(killed, id);
        } catch (const dos::BasicError&) {
            // One unreadable run does not end the list. It is left out and not counted, so when no
            // run can be read the closing line says there are none.
            continue;
        }
        const RunManifest& m = run.manifest;
        std::cout << escape_controls(id) << "  " << escape_controls(m.time) << "  "
                  << escape_controls(m.work_dir_dos.empty() ? std::string("(current directory)") : m.work_dir_dos)
                  << " (" << escape_controls(m.work_dir_host) << ")  " << m.killed.size() << " killed, "
                  << m.deleted.size() << " deleted\n";
        ++shown;
    }
    if (shown == 0) std::cout << "no kept runs in " << escape_controls(killed.path()) << "\n";
    return 0;
}

// An empty group selects everything. Killed units are matched by their group name and deleted
// files by the last part of their DOS name, both ignoring case, so one word can select from both
// lists. Refusals go to stderr, apart from the listing, and finding nothing is still status 0.
int show_run(const KeptRun& run, const std::string& group) {
    for (const std::string& r : run.refused) std::cerr << "swundo: " << escape_controls(r) << " left alone\n";
    bool any = false;
    for (const KilledEntry& k : run.manifest.killed) {
        const std::string name = group_of(run, k);
        if (!group.empty() && !same_name(name, group)) continue;
        any = true;
        std::cout << escape_controls(name) << ": " << escape_controls(k.mode) << " " << k.number << " killed by "
                  << escape_controls(k.list_file) << " #" << k.entry << " \"" << escape_controls(k.kill_text)
                  << "\": " << escape_controls(first_line(run, k)) << "\n";
    }
    for (const DeletedEntry& d : run.manifest.deleted) {
        if (!group.empty() && !same_name(leaf(d.dos_name), group)) continue;
        any = true;
        std::cout << escape_controls(leaf(d.dos_name)) << ": deleted (" << escape_controls(d.why) << "), " << d.size
                  << " bytes, from " << escape_controls(d.host_path) << "\n";
    }
    if (!any) std::cout << "nothing killed or deleted" << (group.empty() ? "" : " in " + escape_controls(group)) << "\n";
    return 0;
}

int run_command(const CommandLine& line) {
    const siftweed::StatePlace place = siftweed::state_place_from_environment();
    if (place.directory.empty()) {
        std::cerr << "swundo: no state directory: set SIFTWEED_STATE_DIR, XDG_STATE_HOME or HOME\n";
        return 1;
    }
    const std::string killed_path = place.directory + "/" + std::string(siftweed::killed_dir_name);
    siftweed::StateAccess state = siftweed::open_state_directory(place.directory, false);
    if (!state.note.empty()) std::cerr << "swundo: " << escape_controls(state.note) << "\n";
    dos::host::HeldDirectory killed;
    // Three outcomes: a held directory is searched for the kept runs; a missing one leaves killed
    // unheld, which counts below as having no runs; anything else is a refusal and ends with
    // status 1.
    if (state.directory.held()) {
        try {
            killed = state.directory.directory(siftweed::killed_dir_name);
        } catch (const dos::BasicError& e) {
            // path_not_found falls through with killed unheld, the same as a missing state
            // directory. Other errors stop the command here.
            if (e.number != dos::err::path_not_found) {
                std::cerr << "swundo: " << escape_controls(killed_path) << " is no directory of the state's own\n";
                return 1;
            }
        }
    } else if (!state.missing) {
        std::cerr << "swundo: " << escape_controls(state.refusal) << "; its kept runs are not trusted\n";
        return 1;
    }
    if (line.words.empty()) {
        // Having nothing to list is a success, whereas naming a run in the same situation fails
        // below with status 1.
        if (!killed.held()) {
            std::cout << "no kept runs in " << escape_controls(killed_path) << "\n";
            return 0;
        }
        return list_runs(killed);
    }
    const std::string& id = line.words[1];
    KeptRun run;
    try {
        // Raised only to reach the catch below, so that no directory, no matching id and an
        // unreadable run all give the same message and status. A Usage from named_run is not a
        // BasicError and passes on to run.
        if (!killed.held()) dos::raise_error(dos::err::file_not_found);
        const std::string named = named_run(killed, id);
        if (named.empty()) dos::raise_error(dos::err::file_not_found);
        run = read_kept_run(killed, named);
    } catch (const dos::BasicError&) {
        std::cerr << "swundo: no kept run '" << escape_controls(id) << "' in " << escape_controls(killed_path) << "\n";
        return 1;
    }
    if (line.words[0] == "show") return show_run(run, line.words.size() > 2 ? line.words[2] : "");
    // The words after the command and the run id are the names to restore. parse has ensured at
    // least two words, so begin() + 2 never passes end(); with exactly two the list is empty.
    return restore_run(run, {line.words.begin() + 2, line.words.end()}, line.dry_run);
}

}  // namespace

int run(int argc, const char* const* argv) {
    CommandLine line;
    try {
        // Leaves out the program name, so argc must be at least 1.
        line = parse(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const Usage& u) {
        if (!u.message.empty()) std::cerr << "swundo: " << u.message << "\n";
        std::cerr << "Try 'swundo --help'.\n";
        return 2;
    }
    if (line.help) {
        std::cout << help_text;
        // The flush brings out a write error, such as a full disk, while the exit status can still
        // report it.
        return std::cout.flush() ? 0 : 1;
    }
    if (line.version) return dos::print_version("swundo");

    // A break (Ctrl+C, SIGTERM, SIGHUP, SIGQUIT) ends the program before
    // its next step; the files it was writing go.
    dos::install_break_handler();
    try {
        return run_command(line);
    } catch (const Usage& u) {
        // Reached when the run word turns out to begin several ids, which can be known only once
        // the kept runs have been read.
        std::cerr << "swundo: " << u.message << "\nTry 'swundo --help'.\n";
        return 2;
    } catch (const dos::KeyboardBreak& b) {
        std::cerr << "swundo: interrupted\n";
        // The shell's convention for a program ended by a signal: SIGINT, 2, gives 130 and
        // SIGTERM, 15, gives 143.
        return 128 + b.signal;
    }
}

}  // namespace swundo
