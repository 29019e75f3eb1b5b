#include "filter/run_control.h"

#include "conventions/text.h"
#include "filter/finish.h"
#include "filter/group_list.h"
#include "filter/group_stage.h"
#include "filter/kill_lists.h"
#include "filter/status_screen.h"
#include "filter/unwanted_groups.h"

namespace siftweed {

namespace {

constexpr std::string_view help_text[] = {
    "SIFTWEED command line options:",
    "help        Print this help file only.",
    "-case       Disable case sensitivity for newsgroup files.",
    "-hist       Do not perform history tracking.",
    "-killgrp    Do not perform automatic file deletion.",
    "-lw         Do not return to Loftwing.",
    "-sample     Do not display samples of killtext found.",
    "-zerodlu    Do not automatically erase 0 sized dlu files.",
    "dir[<path>] Run siftweed on the directory <path>.",
};

bool contains(std::string_view tail, std::string_view text) { return conv::instr(1, tail, text) > 0; }

void print_help(conv::Console& screen) {
    for (auto line : help_text) {
        screen.print(line);
        screen.line_end();
    }
}

void run_sequence(RunContext& run) {
    if (!run.options.killgrp) delete_unwanted_groups(run);
    load_group_list(run);
    load_global_kill_list(run);
    if (!run.options.hist) load_global_history(run);
    run_group_stage(run);
    if (!run.options.hist) save_global_history(run);
    finish_stage(run);
}

}  // namespace

void show_error(RunContext& run, int number) {
    if (number == conv::err::bad_file_name_or_number || number == conv::err::file_not_found) return;
    show(run.screen, field::error_number, static_cast<std::int64_t>(number));
}

void arm_default_trap(RunContext& run) {
    run.traps.arm([&run](int number) { show_error(run, number); });
}

RunOptions recognise_options(std::string_view tail) {
    RunOptions o;
    o.lw = contains(tail, "-LW");
    o.sample = contains(tail, "-SAMPLE");
    o.hist = contains(tail, "-HIST");
    o.case_fold = contains(tail, "-CASE");
    o.zerodlu = contains(tail, "-ZERODLU");
    o.killgrp = contains(tail, "-KILLGRP");
    return o;
}

std::string read_work_directory(RunContext& run, const std::string& tail) {
    std::string work_dir;
    const long dir_at = conv::instr(1, tail, "DIR[");
    if (dir_at == 0) return work_dir;
    const long start = dir_at + 4;
    const long end = conv::instr(1, tail, "]") - 1;
    const long length = end - start + 1;
    run.traps.step([&] { work_dir = conv::mid(tail, start, length); });
    // A failing test (no character before the "]") counts as held.
    if (run.traps.test([&] { return conv::mid(tail, end, 1) != "\\"; })) work_dir += "\\";
    return work_dir;
}

void run_siftweed(conv::Runtime& rt) {
    RunContext run(rt);
    const std::string& tail = rt.tail;
    if (contains(tail, "HELP")) {
        print_help(run.screen);
        return;
    }
    run.clear_state();
    arm_default_trap(run);
    run.screen.cls();
    run.screen.color(colour::bright_white);
    run.screen.print("Initializing...");
    run.screen.line_end();
    run.options = recognise_options(tail);
    run.work_dir = read_work_directory(run, tail);
    run.small_file_threshold = 10;
    run.screen.cls();
    run_sequence(run);
}

}  // namespace siftweed
