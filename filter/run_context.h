// The run context: every program-wide value of a siftweed run, shared by the
// stages. Nothing of a run lives anywhere else.
#pragma once
#include <ctime>
#include <string>
#include <vector>

#include "conventions/number_form.h"
#include "conventions/process.h"
#include "filter/kill_lists.h"
#include "filter/run_options.h"

namespace siftweed {

// The values of the group file being processed.
struct GroupState {
    std::string name;       // as in the group list: trimmed, lower case
    std::string base;       // `<base>.swl` / `<base>.khf`
    std::string extension;  // "udr" selects line mode
    conv::Single retained = 0;   // messages written (message mode)
    conv::Single discarded = 0;  // messages or lines discarded
    conv::Single lines_written = 0;  // line mode: the line counter
    bool killed = false;
    std::string last_line;       // line mode: the line read last
    std::string first_chars;     // message mode: first character of the line read
    std::string sample_blank;    // 25 blanks

    void reset();
};

struct RunContext {
    explicit RunContext(conv::Runtime& runtime)
        : rt(runtime), screen(runtime.console), files(runtime.channels), traps(runtime.traps) {}

    conv::Runtime& rt;
    conv::Console& screen;
    conv::Channels& files;
    conv::Traps& traps;

    RunOptions options;
    std::string work_dir;  // "" or a path ending in "\"

    std::vector<std::string> groups;  // the group list
    KillList global_kills;
    KillList group_kills;
    bool group_kills_present = false;
    GroupState group;

    // Budget for the line text the message buffer may hold before it spills.
    std::size_t message_memory_budget = std::size_t(256) << 20;

    // Today's date text, taken from the system date when asked for.
    const std::string& today();

    // Every file closed, every value 0 or "", no list, no trap in force.
    void clear_state();

private:
    std::time_t today_taken_ = -1;
    std::string today_;
};

}  // namespace siftweed
