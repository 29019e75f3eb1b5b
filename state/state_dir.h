// Where the program keeps its own state, away from the DOS drive:
// $SIFTWEED_STATE_DIR, else $XDG_STATE_HOME/siftweed, else
// ~/.local/state/siftweed ($HOME, else the home directory the user database
// names for the running user); and how long what it keeps there lasts
// ($SIFTWEED_KEEP_DAYS, 30 days unless set; 0 keeps nothing of earlier runs;
// "off" keeps nothing at all). The directory is trusted only when it is the
// running user's own (open_state_directory).
#pragma once
#include <ctime>
#include <string>

#include "host/held_directory.h"

namespace siftweed {

struct StatePlace {
    std::string directory;  // "" when no home is known either
    int keep_days = 30;
    bool keeping = true;  // false for SIFTWEED_KEEP_DAYS=off: no store at all
};

StatePlace state_place_from_environment();

// The running user's home directory as the user database names it; "" when
// it names none (or none that is absolute).
std::string home_in_user_database();

// The state directory as a run finds it: held when it may be trusted.
struct StateAccess {
    dos::host::HeldDirectory directory;  // not held when refused
    std::string refusal;                 // why it is not trusted, in words
    std::string note;                    // what was done to it, in words
    bool missing = false;                // there is none, and none was made
};
// Makes the directory (mode 0700, parents too) when it is missing and opens
// it. It is trusted when it is a directory, no symbolic link, owned by the
// running user and not writable by group or others; one of the user's that
// others may write is made 0700, and the note says so.
// Without `make`, a missing directory is left missing (`missing`).
StateAccess open_state_directory(const std::string& path, bool make = true);

// A run's id: its local start time and the process id, "20261223-142433-4711",
// so that ids sort by time and two runs never share one.
std::string run_id_for(std::time_t start, long process_id);

// Local time in ISO 8601 with the offset: "2026-12-23T14:24:33+01:00".
std::string local_iso_time(std::time_t when);
// The instant of such a text; -1 when it is none.
std::time_t parse_iso_time(const std::string& text);

}  // namespace siftweed
