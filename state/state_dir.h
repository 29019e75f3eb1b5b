// Where the program keeps its own state, away from the DOS drive:
// $SIFTWEED_STATE_DIR, else $XDG_STATE_HOME/siftweed, else
// ~/.local/state/siftweed; and how long what it keeps there lasts
// ($SIFTWEED_KEEP_DAYS, 30 days unless set; 0 keeps nothing of earlier runs).
#pragma once
#include <ctime>
#include <string>

namespace siftweed {

struct StatePlace {
    std::string directory;  // "" when no home is known either
    int keep_days = 30;
};

StatePlace state_place_from_environment();

// A run's id: its local start time and the process id, "20261223-142433-4711",
// so that ids sort by time and two runs never share one.
std::string run_id_for(std::time_t start, long process_id);

// Local time in ISO 8601 with the offset: "2026-12-23T14:24:33+01:00".
std::string local_iso_time(std::time_t when);
// The instant of such a text; -1 when it is none.
std::time_t parse_iso_time(const std::string& text);

}  // namespace siftweed
