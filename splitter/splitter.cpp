#include "splitter/splitter.h"

#include "dos/text.h"

namespace lwsplit {

namespace {

constexpr int probe_channel = 9;
constexpr int message_channel = 1;
constexpr int part_channel = 2;

bool is_separator(std::string_view line) { return dos::trim(line) == "."; }

// The host path of a file named by its DOS name: the file's own when it is
// there, else the name as given in the current directory; "" for a name in
// a directory that is not there.
std::string host_path_of(const dos::DosFileSystem& fs, std::string_view dos_name) {
    try {
        return fs.resolve_existing(dos_name);
    } catch (const dos::BasicError&) {
    }
    const std::string_view name = dos::trim(dos_name);
    if (name.find_first_of("\\/:") != std::string_view::npos) return "";
    try {
        return fs.resolve_existing(".") + "/" + std::string(name);
    } catch (const dos::BasicError&) {
        return "";
    }
}

}  // namespace

std::string part_file_name(std::string_view stem, std::int64_t part_number) {
    std::string digits(dos::trim(dos::number_form(part_number)));
    if (digits.size() == 1)
        digits = ".00" + digits;
    else if (digits.size() == 2)
        digits = ".0" + digits;
    else
        digits = "." + digits;
    return std::string(stem) + digits;
}

void run_lwsplit(dos::Runtime& rt, UnopenedMessageFile* unopened) {
    auto& files = rt.channels;
    auto& traps = rt.traps;
    auto& screen = rt.console;
    const std::string& name = rt.tail;

    // One trap for the whole run: a missing file only turns the progress
    // lines off; any other error ends the run unresumed, which is fatal.
    bool progress = true;
    traps.arm([&](int number) {
        if (number != dos::err::file_not_found) dos::raise_error(dos::err::no_resume);
        progress = false;
    });

    traps.step([&] { files.open_input(probe_channel, "lwsplit.out"); });
    traps.step([&] {
        try {
            files.open_input(message_channel, name);
        } catch (const dos::BasicError& e) {
            // The name as typed, for a host path with the user's own letters.
            const std::string& typed = rt.args.size() == 1 ? rt.args[0] : name;
            if (unopened) *unopened = {e.number, e.host_errno, host_path_of(rt.fs, typed)};
            throw;
        }
    });
    traps.step([&] {
        if (!progress) return;
        screen.print("Reading ");
        screen.print(name);
        screen.print("...");
        screen.line_end();
    });
    std::string stem;
    traps.step([&] { stem = dos::left(name, dos::instr(1, name, ".") - 1); });

    // A whole number: the part names never take an exponent form and never
    // repeat, however many parts there are.
    std::int64_t part_number = 1;
    std::string part_name = part_file_name(stem, part_number);
    // The parts are found through their series: the directory is read once
    // and the names made are not kept, and the parts reach the disk in
    // batches (dos/channel_table.h).
    dos::NumberedNames parts(rt.fs, stem);
    // A part that ends the run with the fatal report before a line went into
    // it is dropped: a message file that does not exist leaves no empty
    // first part. Parts with lines in them stay as far as they were written.
    bool part_has_text = false;
    try {
        traps.step([&] { files.open_output(part_channel, part_name, parts); });
        std::string line;  // one line in memory at a time, its storage reused
        while (traps.test([&] { return !files.eof(message_channel); })) {
            traps.step([&] { line.assign(files.read_line(message_channel)); });
            traps.step([&] { files.writer(part_channel).print_line(line); });
            part_has_text = true;
            if (!is_separator(line)) continue;
            traps.step([&] { files.close(part_channel); });
            traps.step([&] {
                if (!progress) return;
                screen.print(part_name);
                screen.print(" created.");
                screen.line_end();
            });
            part_number += 1;
            part_name = part_file_name(stem, part_number);
            part_has_text = false;
            traps.step([&] { files.open_output(part_channel, part_name, parts); });
        }
    } catch (const dos::FatalError&) {
        if (!part_has_text) files.discard(part_channel);
        throw;
    }
    traps.step([&] { files.close_all(); });
    traps.step([&] { files.remove(part_name); });
}

}  // namespace lwsplit
