// Builds the report from the files siftweed would read, with siftweed's own
// code: the command tail rules, the group list with its wildcard entries
// listed in memory, the kill lists and histories, the hit rules and the
// message boundary. Every file is opened for reading only; nothing is
// written, created or deleted.
//
// The run is previewed in siftweed's order: unwanted-group deletion (which
// files "kill-.grp" would delete first), the group list, the global kill list
// and history, then every group file with its group kill list and history,
// including what an earlier group file of the same base name would have
// saved into that history. Hits are counted as siftweed counts them: in
// message mode one per killed message for the first kill text that takes it,
// in line mode the first global kill text and every group kill text that
// occurs, once per line.
#pragma once
#include <string>

#include "program/process.h"
#include "report/replay.h"
#include "report/report_model.h"

namespace swreport {

struct ReportSettings {
    int stale_days = 180;
    bool list_killed = true;
    // With --with-lists: the units killed with the other lists, and where
    // they were read from; the sink is told what changes before the end.
    const RunKills* replayed = nullptr;
    std::string lists_from;
};

// An error that stops the report: a file every group depends on cannot be
// read (the group list, a global list, the work directory).
struct ReportFailure {
    std::string file;
    std::string reason;
};

// An error number in words, as the report gives it: "File not found (error 53)".
std::string reason_of(int number);

// Runs in `rt`, whose console is never printed to; rt.tail is siftweed's
// command tail. Raises ReportFailure.
void build_report(dos::Runtime& rt, const ReportSettings& settings, ReportSink& sink);

}  // namespace swreport
