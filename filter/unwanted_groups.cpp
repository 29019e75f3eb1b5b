#include "filter/unwanted_groups.h"

#include <string>

#include "program/process.h"
#include "filter/own_files.h"
#include "filter/run_actor.h"

namespace siftweed {

namespace {
constexpr int list_channel = 1;
}

void delete_unwanted_groups(dos::Runtime& rt, RunActor& act, const std::string& work_dir,
                            dos::DeletionWatch* watch) {
    auto& files = rt.channels;
    auto& traps = rt.traps;
    // The deletion trap: a deletion that fails is passed over in silence.
    const dos::Traps::Handling deletion_trap = [](int) {};

    rt.console.print("Killing unwanted groups....");
    rt.console.line_end();
    traps.step([&] { files.open_input(list_channel, "kill-.grp"); });
    // Every line names files to delete, the last one included.
    while (traps.more(files, list_channel)) {
        std::string line;
        if (!traps.step([&] { line = files.read_line(list_channel); })) continue;
        traps.step(deletion_trap, [&] {
            act.delete_files(
                work_dir + line, [&](std::string_view name) { return spared_from_wildcard(line, name); },
                DeletionReason::unwanted, watch);
        });
    }
    files.close(list_channel);
    rt.console.cls();
}

}  // namespace siftweed
