#include "filter/finish.h"

#include <string>

#include "program/exec_program.h"
#include "dos/text.h"
#include "filter/error_policy.h"
#include "filter/run_actor.h"
#include "filter/run_context.h"
#include "filter/run_options.h"
#include "filter/safety_net.h"
#include "filter/status_screen.h"

namespace siftweed {

namespace {

constexpr int return_channel = 1;
constexpr int chain_in_channel = 2;
constexpr int chain_out_channel = 3;

void draw_finish_banner(RunContext& run) {
    auto& screen = run.screen;
    run.traps.step([&] {
        screen.color(colour::blue);
        for (int column = 2; column <= 79; ++column) show(screen, {21, column}, "\xDF");
    });
    run.traps.step([&] {
        screen.color(colour::cyan);
        show(screen, {22, 5}, "SiftWeed has finished processing.");
        show(screen, {22, 40}, "Press any key to enter Loftwing.");
    });
    screen.tell_key_wait("SiftWeed has finished processing. Press any key to enter Loftwing.");
    run.traps.step([&] { screen.wait_key(); });
}

// Hands the first two lines of "kill.chn" to the reader.
void write_chain_file(RunContext& run, const std::string& reader_dir) {
    auto& files = run.files;
    auto& traps = run.traps;
    traps.step([&] { files.open_input(chain_in_channel, "kill.chn"); });
    traps.step([&] { run.act.open_chain_file(chain_out_channel, reader_dir + "\\lw.chn"); });
    std::string copy_line;
    for (int turn = 0; turn < 2; ++turn) {
        traps.step([&] { copy_line = std::string(files.read_line(chain_in_channel)); });
        traps.step([&] { files.writer(chain_out_channel).print_line(copy_line); });
    }
    traps.step([&] { files.close(chain_in_channel); });
    traps.step([&] { files.close(chain_out_channel); });
}

// How the reader is started: "READER.EXE" in the current directory, run
// itself or, a DOS program, in the DOS emulator. The words of a start that
// cannot be made are kept for the closing words.
dos::ProgramStart reader_start(RunContext& run, std::string& why_not) {
    try {
        return dos::reader_start(run.rt.fs.program_path("READER.EXE"), run.rt.fs, run.rt.args,
                                 dos::EmulatorSetting::from_environment());
    } catch (const dos::StartRefused& refused) {
        why_not = refused.words;
        throw;
    }
}

}  // namespace

void finish_stage(RunContext& run) {
    auto& traps = run.traps;
    run.clear_state();
    run.arm_default_trap();
    run.options.no_return_to_reader = recognise_options(run.rt.tail).no_return_to_reader;
    if (run.options.no_return_to_reader) {
        run.rt.status_at_end = run.net.end_run_without_reader();
        return;
    }

    draw_finish_banner(run);
    traps.step([&] {
        run.screen.cls();
        run.screen.print("Returning to Loftwing...");
        run.screen.line_end();
    });

    std::string reader_dir;
    traps.step([&] { run.files.open_input(return_channel, "siftweed.rbo"); });
    traps.step([&] { reader_dir = std::string(run.files.read_line(return_channel)); });
    traps.step([&] { run.files.close(return_channel); });

    write_chain_file(run, reader_dir);
    traps.step([&] { run.rt.fs.change_directory(reader_dir); });

    run.clear_state();
    // The run's end is logged before the reader takes the process over, and
    // only when there is a reader to take it; no trap is in force any more:
    // a reader that cannot be started ends the program with the fatal error
    // report, and the log and the closing words say so.
    std::string why_not;
    try {
        dos::ProgramStart start;
        traps.step([&] { start = reader_start(run, why_not); });
        if (dos::may_start(start)) run.net.end_run("handed to the reader");
        traps.step([&] { run.act.start_reader(start); });
    } catch (const dos::FatalError& e) {
        run.net.reader_not_started(e.number, why_not);
        throw;
    }
}

}  // namespace siftweed
