#include "filter/run_sequence.h"

#include <unistd.h>

#include <chrono>
#include <ctime>

#include "errors/control.h"
#include "errors/error.h"
#include "host/host_files.h"
#include "dos/text.h"
#include "filter/disk_actor.h"
#include "filter/run_actor.h"
#include "filter/safety_net.h"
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

bool contains(std::string_view tail, std::string_view text) { return dos::instr(1, tail, text) > 0; }

void print_help(dos::Console& screen) {
    for (auto line : help_text) {
        screen.print(line);
        screen.line_end();
    }
}

void run_stages(RunContext& run) {
    if (!run.options.no_unwanted_deletion) {
        run.step(stage::unwanted_deletion);
        delete_unwanted_groups(run.rt, run.act, run.work_dir,
                               run.net.deletions(DeletionReason::unwanted, run.work_dir).get());
    }
    run.step(stage::group_list);
    run.groups = load_group_list(run.rt, run.work_dir, run.act.wildcard_listing());
    run.step(stage::global_kill_list);
    load_global_kill_list(run.rt, run.global_kills, run.act.kill_list_file("siftweed.dat"));
    run.step(stage::global_history);
    if (!run.options.no_history) load_global_history(run.rt, run.global_kills, run.today.text(), run.saved_history());
    run.act.global_kill_list_loaded(run.global_kills);
    run_group_stage(run);
    run.step(stage::global_history_save);
    if (!run.options.no_history) run.act.save_history(global_history_file(), run.global_kills);
    run.step(stage::finish);
    finish_stage(run);
}

// The run's end is logged however the run ends.
void run_stages_logged(RunContext& run) {
    SafetyNet& net = run.net;
    try {
        run_stages(run);
    } catch (const dos::KeyboardBreak& request) {
        net.end_run("ended by signal " + std::to_string(request.signal) + ", exit status " +
                    std::to_string(128 + request.signal));
        throw;
    } catch (const dos::NormalEnd&) {
        net.end_run("the keyboard input ended, exit status 0");
        throw;
    } catch (const dos::FatalError& e) {
        net.end_run("fatal error " + std::to_string(e.number) + ", exit status 1");
        throw;
    } catch (const dos::BasicError& e) {
        net.end_run("fatal error " + std::to_string(e.number) + ", exit status 1");
        throw;
    }
}

// Ends the run before its first stage, logged and told to the actor.
[[noreturn]] void end_early(RunContext& run, const std::string& why) {
    run.net.ended_early(why);
    run.act.ended_early(why);
    throw dos::EarlyEnd{1};
}

// One run per work directory: the lock is waited for at most this long.
constexpr std::chrono::seconds work_dir_wait{10};

// Takes the work directory's lock for the whole run. A directory that cannot
// be found or opened is not locked: the run meets its error at the first file.
// Another run that keeps the lock past the wait ends this one before its
// first stage, with 70 shown, touching no file.
void lock_work_directory(RunContext& run) {
    std::string dir;
    try {
        dir = run.rt.fs.resolve_existing(run.work_dir.empty() ? "." : run.work_dir);
        run.work_dir_lock = dos::host::Lock::on_path(dir, work_dir_wait, dos::check_break);
    } catch (const dos::BasicError&) {
        return;
    }
    if (run.work_dir_lock) return;
    show_error(run.screen, dos::err::permission_denied);
    end_early(run, "the work directory " + dir + " is held by another run of siftweed; nothing was done");
}

}  // namespace

void run_sequence(RunContext& run) {
    const std::string& tail = run.rt.tail;
    SafetyNet& net = run.net;
    run.clear_state();
    run.arm_default_trap();
    run.screen.cls();
    run.screen.color(colour::bright_white);
    run.screen.print("Initializing...");
    run.screen.line_end();
    RunSettings settings = read_command_tail(run.traps, tail);
    run.options = settings.options;
    run.work_dir = std::move(settings.work_dir);
    // A work directory that cannot be read from the tail is no reason to
    // work in the drive's root: the run ends here, its 5 still shown.
    net.start_run(run.work_dir);
    if (work_directory_malformed(tail))
        end_early(run, tail.find(']') == std::string::npos
                           ? "\"DIR[\" has no \"]\" after it; nothing was done"
                           : "the first \"]\" stands before \"DIR[\"; nothing was done");
    run.act.started(run.options, run.work_dir);
    lock_work_directory(run);
    run.screen.cls();
    run_stages_logged(run);
}

void run_recorded(dos::Runtime& rt, RunActor& act) {
    // A recording keeps no store: what it would kill is only told.
    SafetyNet net(rt, StatePlace{.directory = "", .keep_days = 30, .keeping = false}, std::time(nullptr),
                  static_cast<long>(::getpid()));
    RunContext run(rt, net, act);
    run_sequence(run);
}

void run_siftweed(dos::Runtime& rt) {
    for (const std::string& word : ignored_words(rt.args))
        rt.closing_words.push_back("siftweed: " + word + " is no option; ignored");
    if (contains(rt.tail, "HELP")) {
        print_help(rt.console);
        return;
    }
    SafetyNet net(rt, state_place_from_environment(), std::time(nullptr), static_cast<long>(::getpid()));
    DiskActor act(rt);
    RunContext run(rt, net, act);
    run_sequence(run);
}

}  // namespace siftweed
