// The six options of a siftweed run, each set when its text occurs anywhere
// in the upper-cased command tail. Each option turns something off (or, for
// -CASE, changes the comparison), so each flag is named for what it turns off:
// a condition such as `if (!options.no_history)` reads as it works.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace dos {
class Traps;
}

namespace siftweed {

struct RunOptions {
    bool no_return_to_reader = false;     // -LW: end after the run, no hand-back
    bool no_sample = false;               // -SAMPLE: no kill text sample on the screen
    bool no_history = false;              // -HIST: no history tracking
    bool case_fold = false;               // -CASE: message mode folds a..z
    bool no_small_file_deletion = false;  // -ZERODLU: keep empty and nearly empty group files
    bool no_unwanted_deletion = false;    // -KILLGRP: no unwanted-group deletion
};

RunOptions recognise_options(std::string_view tail);

// What "HELP" in the command tail prints instead of a run: one line each.
inline constexpr std::string_view help_text[] = {
    "SIFTWEED command line options:",
    "help        Print this help file only.",
    "-case       Disable case sensitivity for newsgroup files.",
    "-hist       Do not perform history tracking.",
    "-killgrp    Do not perform automatic file deletion.",
    "-lw         Do not return to Loftwing.",
    "-sample     Do not display samples of killtext found.",
    "-zerodlu    Do not automatically erase 0 sized dlu files.",
    "dir[<path>] Run siftweed on the directory <path>.",
};

// The work directory from "DIR[" up to the first "]": "" without "DIR[",
// else a path that ends with a backslash. Read under the trap in force: a
// "DIR[" without a "]" after it fails a step with 5.
std::string read_work_directory(dos::Traps& traps, const std::string& tail);

// True when the tail holds "DIR[" but no "]" after it (none at all, or the
// first "]" in front of "DIR["): the work directory cannot be read from it.
bool work_directory_malformed(const std::string& tail);

// What a run takes from its command tail, read as siftweed's start-up reads
// it: the options, then the work directory.
struct RunSettings {
    RunOptions options;
    std::string work_dir;  // "" or a path ending in "\"
};
RunSettings read_command_tail(dos::Traps& traps, const std::string& tail);

// The words of the command line (the arguments split at blanks, as typed)
// that the run takes nothing from: no option text, no "HELP" in them, and no
// part of a "DIR[...]". They change nothing; the user is told of them.
std::vector<std::string> ignored_words(const std::vector<std::string>& args);

// Whether a word of a command line holds something the run takes from its
// tail: an option text, "HELP" or "DIR[" (in any letter case).
bool holds_run_word(std::string_view word);

}  // namespace siftweed
