#include "filter/run_context.h"

#include "conventions/error.h"
#include "conventions/system_text.h"

namespace siftweed {

void GroupState::reset() {
    sample_blank.assign(25, ' ');
    retained = 0;
    killed = false;
    discarded = 0;
    lines_written = 0;
    last_line.clear();
    first_chars.clear();
}

const std::string& RunContext::today() {
    // The date text only changes with the clock; take it again once a second.
    const std::time_t now = std::time(nullptr);
    if (now != today_taken_) {
        today_ = conv::date_text();
        today_taken_ = now;
    }
    return today_;
}

void RunContext::clear_state() {
    try {
        files.close_all();
    } catch (const conv::BasicError&) {
        // Clearing the state gives no report.
    }
    options = {};
    work_dir.clear();
    groups.clear();
    global_kills = {};
    group_kills = {};
    group_kills_present = false;
    group = {};
    traps.disarm();
}

}  // namespace siftweed
