/*
 * Starts a run from the command tail and takes it through its stages, which share one run context.
 * A tail with HELP in it prints the help and ends there. Otherwise the tail is read into the
 * options and the work directory, and the group list and global kill list are loaded before the
 * group stage gets the context.
 */
#include "filter/run_control.h"

#include "conventions/text.h"
#include "filter/error_policy.h"
#include "filter/finish.h"
#include "filter/group_list.h"
#include "filter/group_stage.h"
#include "filter/kill_lists.h"
#include "filter/run_context.h"
#include "filter/run_options.h"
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

// Positions from instr count from 1, so 0 means the text does not occur.
bool contains(std::string_view tail, std::string_view text) { return conv::instr(1, tail, text) > 0; }

void print_help(conv::Console& screen) {
    for (auto line : help_text) {
        screen.print(line);
        screen.line_end();
    }
}

void run_sequence(RunContext& run) {
    if (!run.options.no_unwanted_deletion) delete_unwanted_groups(run.rt, run.work_dir);
    run.groups = load_group_list(run.rt, run.work_dir);
    load_global_kill_list(run.rt, run.global_kills);
    // History is loaded into the global kill list, so the list itself has to come first; saving
    // waits until the group stage has run.
    if (!run.options.no_history) load_global_history(run.rt, run.global_kills, run.today.text());
    run_group_stage(run);
    if (!run.options.no_history) save_global_history(run.rt, run.global_kills);
    finish_stage(run);
}

}  // namespace

void run_siftweed(conv::Runtime& rt) {
    RunContext run(rt);
    const std::string& tail = rt.tail;
    if (contains(tail, "HELP")) {
        print_help(run.screen);
        return;
    }
    // Clearing disarms the traps, so the default trap is armed after it, yet before the tail is
    // read, whose steps run under that trap.
    run.clear_state();
    arm_default_trap(run.traps, run.screen);
    run.screen.cls();
    run.screen.color(colour::bright_white);
    run.screen.print("Initializing...");
    run.screen.line_end();
    RunSettings settings = read_command_tail(run.traps, tail);
    run.options = settings.options;
    run.work_dir = std::move(settings.work_dir);
    run.screen.cls();
    run_sequence(run);
}

}  // namespace siftweed
