#include "undo/swundo.h"

#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "dos/error.h"
#include "program/process.h"
#include "state/state_files.h"
#include "dos/text.h"
#include "state/killed_store.h"
#include "state/state_dir.h"
#include "state/store_manifest.h"

namespace swundo {

namespace {

using siftweed::DeletedEntry;
using siftweed::KilledEntry;
using siftweed::RunManifest;

struct Usage {
    std::string message;
};

struct CommandLine {
    bool help = false;
    bool version = false;
    bool dry_run = false;
    std::vector<std::string> words;  // the command and its operands
};

CommandLine parse(const std::vector<std::string>& args) {
    CommandLine line;
    bool options_end = false;
    for (const std::string& arg : args) {
        if (!options_end && arg == "--") {
            options_end = true;
        } else if (!options_end && arg == "--help") {
            line.help = true;
        } else if (!options_end && arg == "--version") {
            line.version = true;
        } else if (!options_end && arg == "--dry-run") {
            line.dry_run = true;
        } else if (!options_end && arg.size() > 1 && arg[0] == '-') {
            throw Usage{"unknown option '" + arg + "'"};
        } else {
            line.words.push_back(arg);
        }
    }
    if (line.help || line.version) return line;
    if (!line.words.empty()) {
        const std::string& command = line.words[0];
        if (command != "show" && command != "restore") throw Usage{"unknown command '" + command + "'"};
        if (line.words.size() < 2) throw Usage{command + " needs a run id"};
        if (command == "show" && line.words.size() > 3) throw Usage{"show takes a run id and at most one group"};
    }
    return line;
}

const char* help_text =
    "Usage: swundo [--dry-run] [show RUN [GROUP] | restore RUN [NAME]...]\n"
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
    "                          files and groups by name, all when none is given\n"
    "  --dry-run               say what restore would do, and do nothing\n"
    "  --help                  show this help and exit\n"
    "  --version               show the version and exit\n"
    "\n"
    "A restored message is killed again by the next siftweed run unless the kill\n"
    "list is changed first.\n"
    "\n"
    "Exit status: 0 when done, 1 when something could not be done, 2 for a usage\n"
    "error.\n";

struct KeptRun {
    std::string dir;
    RunManifest manifest;
};

std::string killed_dir(const siftweed::StatePlace& place) {
    return place.directory + "/" + std::string(siftweed::killed_dir_name);
}

// The run's manifest with the killed records of every group's index.
KeptRun read_run(const std::string& dir) {
    KeptRun run{dir, siftweed::read_manifest(dos::read_whole_file(dir + "/" + std::string(siftweed::manifest_name))
                                                  .value_or(""))};
    const std::string index_dir = dir + "/" + std::string(siftweed::index_dir_name);
    for (const std::string& name : dos::directory_names(index_dir)) {
        if (name.starts_with(".")) continue;  // a group that was never put in place
        const RunManifest index = siftweed::read_manifest(dos::read_whole_file(index_dir + "/" + name).value_or(""));
        run.manifest.killed.insert(run.manifest.killed.end(), index.killed.begin(), index.killed.end());
    }
    return run;
}

std::string leaf(const std::string& dos_name) { return dos_name.substr(dos_name.find_last_of("\\/:") + 1); }

bool same_name(const std::string& a, const std::string& b) { return dos::lower(a) == dos::lower(b); }

// The group name a killed record belongs to: its DOS name without the work directory.
std::string group_of(const KeptRun& run, const KilledEntry& k) {
    return k.group_dos.substr(std::min(run.manifest.work_dir_dos.size(), k.group_dos.size()));
}

std::string first_line(const KeptRun& run, const KilledEntry& k) {
    std::string bytes;
    try {
        bytes = dos::read_file_range(run.dir + "/" + k.store_file, k.offset, std::min<std::int64_t>(k.length, 200));
    } catch (const dos::BasicError&) {
        return "(not kept)";
    }
    return bytes.substr(0, bytes.find_first_of("\r\n"));
}

int list_runs(const siftweed::StatePlace& place) {
    // A hidden name is no run: a spare file of a run under way.
    std::vector<std::string> ids = dos::directory_names(killed_dir(place));
    std::erase_if(ids, [](const std::string& id) { return id.starts_with("."); });
    if (ids.empty()) {
        std::cout << "no kept runs in " << killed_dir(place) << "\n";
        return 0;
    }
    for (const std::string& id : ids) {
        const KeptRun run = read_run(killed_dir(place) + "/" + id);
        const RunManifest& m = run.manifest;
        std::cout << id << "  " << m.time << "  "
                  << (m.work_dir_dos.empty() ? std::string("(current directory)") : m.work_dir_dos) << " ("
                  << m.work_dir_host << ")  " << m.killed.size() << " killed, " << m.deleted.size() << " deleted\n";
    }
    return 0;
}

int show_run(const KeptRun& run, const std::string& group) {
    bool any = false;
    for (const KilledEntry& k : run.manifest.killed) {
        const std::string name = group_of(run, k);
        if (!group.empty() && !same_name(name, group)) continue;
        any = true;
        std::cout << name << ": " << k.mode << " " << k.number << " killed by " << k.list_file << " #" << k.entry
                  << " \"" << k.kill_text << "\": " << first_line(run, k) << "\n";
    }
    for (const DeletedEntry& d : run.manifest.deleted) {
        if (!group.empty() && !same_name(leaf(d.dos_name), group)) continue;
        any = true;
        std::cout << leaf(d.dos_name) << ": deleted (" << d.why << "), " << d.size << " bytes, from " << d.host_path
                  << "\n";
    }
    if (!any) std::cout << "nothing killed or deleted" << (group.empty() ? "" : " in " + group) << "\n";
    return 0;
}

bool picked(const std::vector<std::string>& names, const std::string& name) {
    if (names.empty()) return true;
    for (const std::string& n : names)
        if (same_name(n, name)) return true;
    return false;
}

int restore_run(const KeptRun& run, const std::vector<std::string>& names, bool dry_run) {
    int status = 0;
    const char* would = dry_run ? "would restore " : "restored ";
    // Deleted files first: a group deleted after its filtering comes back
    // before its killed messages are appended to it.
    for (const DeletedEntry& d : run.manifest.deleted) {
        if (!picked(names, leaf(d.dos_name))) continue;
        const std::string kept = run.dir + "/" + d.store_file;
        if (!dos::path_exists(kept)) {
            std::cout << leaf(d.dos_name) << ": already restored\n";
            continue;
        }
        if (dos::path_exists(d.host_path)) {
            std::cerr << "swundo: " << d.host_path << " exists; " << leaf(d.dos_name) << " not restored\n";
            status = 1;
            continue;
        }
        if (!dry_run) {
            try {
                dos::take_back(kept, d.host_path);
            } catch (const dos::BasicError& e) {
                std::cerr << "swundo: " << d.host_path << ": " << dos::error_message(e.number) << " (error "
                          << e.number << "); " << leaf(d.dos_name) << " not restored\n";
                status = 1;
                continue;
            }
        }
        std::cout << would << leaf(d.dos_name) << " (" << d.size << " bytes) to " << d.host_path << "\n";
    }
    // Killed units, per store file, in the order they were killed.
    std::map<std::string, std::vector<const KilledEntry*>> by_file;
    std::vector<std::string> order;
    for (const KilledEntry& k : run.manifest.killed) {
        if (!picked(names, group_of(run, k))) continue;
        if (!by_file.count(k.store_file)) order.push_back(k.store_file);
        by_file[k.store_file].push_back(&k);
    }
    for (const std::string& file : order) {
        const auto& units = by_file[file];
        const KilledEntry& first = *units.front();
        const std::string data = run.dir + "/" + file;
        if (!dos::path_exists(data)) {
            std::cout << group_of(run, first) << ": killed " << first.mode << "s already restored\n";
            continue;
        }
        try {
            std::string bytes;
            for (const KilledEntry* k : units) bytes += dos::read_file_range(data, k->offset, k->length);
            if (!dry_run) {
                dos::append_by_replacement(first.group_host, bytes);
                dos::remove_tree(data);
                dos::remove_tree(run.dir + "/" + std::string(siftweed::index_dir_name) + "/" + file);
            }
            std::cout << would << units.size() << " killed " << first.mode << (units.size() == 1 ? "" : "s") << " ("
                      << bytes.size() << " bytes) to " << group_of(run, first) << " (" << first.group_host << ")\n";
        } catch (const dos::BasicError& e) {
            std::cerr << "swundo: " << first.group_host << ": " << dos::error_message(e.number) << " (error "
                      << e.number << "); the killed " << first.mode << "s of " << group_of(run, first)
                      << " not restored\n";
            status = 1;
        }
    }
    return status;
}

}  // namespace

int run(int argc, const char* const* argv) {
    CommandLine line;
    try {
        line = parse(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const Usage& u) {
        std::cerr << "swundo: " << u.message << "\nTry 'swundo --help'.\n";
        return 2;
    }
    if (line.help) {
        std::cout << help_text;
        return std::cout.flush() ? 0 : 1;
    }
    if (line.version) return dos::print_version("swundo");

    const siftweed::StatePlace place = siftweed::state_place_from_environment();
    if (place.directory.empty()) {
        std::cerr << "swundo: no state directory: set SIFTWEED_STATE_DIR, XDG_STATE_HOME or HOME\n";
        return 1;
    }
    if (line.words.empty()) return list_runs(place);

    const std::string& id = line.words[1];
    const std::string dir = killed_dir(place) + "/" + id;
    if (id.empty() || id.find('/') != std::string::npos || id[0] == '.' || !dos::is_directory(dir)) {
        std::cerr << "swundo: no kept run '" << id << "' in " << killed_dir(place) << "\n";
        return 1;
    }
    const KeptRun run = read_run(dir);
    if (line.words[0] == "show") return show_run(run, line.words.size() > 2 ? line.words[2] : "");
    return restore_run(run, {line.words.begin() + 2, line.words.end()}, line.dry_run);
}

}  // namespace swundo
