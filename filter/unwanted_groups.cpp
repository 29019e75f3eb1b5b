#include "filter/unwanted_groups.h"

#include <string>

#include "filter/run_context.h"

namespace siftweed {

namespace {
constexpr int list_channel = 1;
}

void delete_unwanted_groups(RunContext& run) {
    auto& files = run.files;
    auto& traps = run.traps;
    // The deletion trap: a deletion that fails is passed over in silence.
    const conv::Traps::Handling deletion_trap = [](int) {};

    run.screen.print("Killing unwanted groups....");
    run.screen.line_end();
    traps.step([&] { files.open_input(list_channel, "kill-.grp"); });
    // Every line names files to delete, the last one included.
    while (traps.more(files, list_channel)) {
        std::string line;
        if (!traps.step([&] { line = files.read_line(list_channel); })) continue;
        traps.step(deletion_trap, [&] { files.remove(run.work_dir + line); });
    }
    files.close(list_channel);
    run.screen.cls();
}

}  // namespace siftweed
