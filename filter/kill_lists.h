// Kill lists and their histories. A kill list is the lines of a kill list
// file, each with its trailing blanks removed, in file order; beside each
// kill text the history keeps a hit count and a last-hit date, carried from
// run to run in a history file of two-line records:
//
//     <kill text>CR LF
//     <count in number form> <blanks to column 15><MM-DD-YYYY>CR LF
#pragma once
#include <string>
#include <vector>

#include "conventions/number_form.h"

namespace siftweed {

struct KillEntry {
    std::string text;
    conv::Single hits = 0;
    std::string last_hit;  // date text
};

struct KillList {
    std::vector<KillEntry> entries;
};

struct RunContext;

// "siftweed.dat" into the global kill list (channel 2).
void load_global_kill_list(RunContext& run);
// Hit counts 0 and today's date, then "siftweed.khf" merged in (channel 2).
void load_global_history(RunContext& run);
// `<base>.swl` into the group kill list and, with history tracking, `<base>.khf`
// merged in (channel 4). Sets whether a group kill list is present.
void load_group_kill_list(RunContext& run, const std::string& base);
// `<base>.khf` rewritten from the group kill list (channel 4).
void save_group_history(RunContext& run, const std::string& base);
// "siftweed.khf" rewritten from the global kill list (channel 2).
void save_global_history(RunContext& run);

// The first entry whose kill text equals `key` byte for byte, or nullptr.
KillEntry* find_entry(KillList& list, std::string_view key);

}  // namespace siftweed
