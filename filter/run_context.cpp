#include "filter/run_context.h"

#include "conventions/error.h"

namespace siftweed {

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
    global_matchers.forget();
    group_kills = {};
    group_kills_present = false;
    traps.disarm();
}

}  // namespace siftweed
