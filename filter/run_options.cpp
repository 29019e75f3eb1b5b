/*
 * Turns the command tail into the settings of a run and finds the words that give it nothing. The
 * options and the work directory are found by text search over the whole tail, without splitting
 * it into words. The ignored words are worked out separately, from the arguments as typed.
 */
#include "filter/run_options.h"

#include <algorithm>

#include "dos/text.h"
#include "dos/traps.h"

namespace siftweed {

namespace {
bool contains(std::string_view tail, std::string_view text) { return dos::instr(1, tail, text) > 0; }
}  // namespace

RunOptions recognise_options(std::string_view tail) {
    RunOptions o;
    o.no_return_to_reader = contains(tail, "-LW");
    o.no_sample = contains(tail, "-SAMPLE");
    o.no_history = contains(tail, "-HIST");
    o.case_fold = contains(tail, "-CASE");
    o.no_small_file_deletion = contains(tail, "-ZERODLU");
    o.no_unwanted_deletion = contains(tail, "-KILLGRP");
    return o;
}

std::string read_work_directory(dos::Traps& traps, const std::string& tail) {
    std::string work_dir;
    const long dir_at = dos::instr(1, tail, "DIR[");
    if (dir_at == 0) return work_dir;
    const long start = dir_at + 4;
    // Positions are 1-based and `end` is the last character of the path. For "DIR[C:\NEWS]" start
    // is 5 and end 11, so length is 7, giving "C:\NEWS"; its last character is no backslash, so
    // one is added.
    const long end = dos::instr(1, tail, "]") - 1;
    const long length = end - start + 1;
    traps.step([&] { work_dir = dos::mid(tail, start, length); });
    // A failing test (no character before the "]") counts as held.
    if (traps.test([&] { return dos::mid(tail, end, 1) != "\\"; })) work_dir += "\\";
    return work_dir;
}

bool work_directory_malformed(const std::string& tail) {
    const long dir_at = dos::instr(1, tail, "DIR[");
    // A missing "]" gives 0, which is below any found position, so one comparison covers both
    // cases.
    return dir_at > 0 && dos::instr(1, tail, "]") < dir_at;
}

RunSettings read_command_tail(dos::Traps& traps, const std::string& tail) {
    RunSettings settings;
    settings.options = recognise_options(tail);
    settings.work_dir = read_work_directory(traps, tail);
    return settings;
}

bool holds_run_word(std::string_view word) {
    const std::string upper = dos::upper(word);
    // Has to hold each text recognise_options looks for, or an option that took effect would be
    // reported as ignored.
    for (const std::string_view text : {"-LW", "-SAMPLE", "-HIST", "-CASE", "-ZERODLU", "-KILLGRP", "HELP", "DIR["})
        if (upper.find(text) != std::string::npos) return true;
    return false;
}

std::vector<std::string> ignored_words(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& a : args) line += (line.empty() ? "" : " ") + a;
    const std::string upper = dos::upper(line);
    // The "DIR[...]" spans from its "DIR[" to the first "]" after it (to the
    // end when there is none).
    const std::size_t dir_at = upper.find("DIR[");
    const std::size_t dir_end = dir_at == std::string::npos ? dir_at : upper.find(']', dir_at);
    std::vector<std::string> ignored;
    for (std::size_t at = 0; at < line.size();) {
        if (line[at] == ' ') {
            ++at;
            continue;
        }
        const std::size_t end = std::min(line.find(' ', at), line.size());
        const std::string_view word = std::string_view(upper).substr(at, end - at);
        // True when the word overlaps the span, so a path with blanks is covered whole: in
        // "DIR[C:\A B]" the word "B]" starts at 9, before the "]" at 10.
        const bool in_dir = dir_at != std::string::npos && end > dir_at && (dir_end == std::string::npos || at <= dir_end);
        if (!in_dir && !holds_run_word(word)) ignored.push_back(line.substr(at, end - at));
        at = end;
    }
    return ignored;
}

}  // namespace siftweed
