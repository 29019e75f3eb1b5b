#include "filter/group_stage.h"

#include <sys/stat.h>
#include <unistd.h>

#include "conventions/channels.h"
#include "conventions/control.h"
#include "conventions/error.h"
#include "filter/error_policy.h"
#include "filter/group_list.h"
#include "filter/kill_lists.h"
#include "filter/line_filter.h"
#include "filter/message_filter.h"
#include "filter/run_context.h"
#include "filter/status_screen.h"
#include "filter/work_files.h"

namespace siftweed {

namespace {

using conv::Traps;

// Removes what an abandoned group leaves: the open channels, the work file
// and the spill file. The group file itself is not touched.
void discard_group_work(RunContext& run, const std::string& work_host, const std::string& spill_host) {
    run.files.close(channel::group_file);
    for (int ch : {channel::work_file, channel::spill_file}) {
        try {
            run.files.close(ch);
        } catch (const conv::BasicError&) {
        }
    }
    if (!work_host.empty()) ::unlink(work_host.c_str());
    if (!spill_host.empty()) ::unlink(spill_host.c_str());
}

// A group file without write permission is read-only and is not replaced.
void check_replaceable(const std::string& host_path) {
    struct stat st;
    if (::stat(host_path.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR))
        conv::raise_error(conv::err::path_file_access_error);
}

// The bytes from the group file's first Ctrl-Z on are no data for the
// filter, but they are not lost: the work file receives them unchanged after
// the filtered text, so that the replaced file ends as the old one did. (A
// DOS program ends its text with a Ctrl-Z; messages a later tool appended
// after it must survive the next run.)
void keep_rest(RunContext& run) {
    auto& in = run.files.reader(channel::group_file);
    auto& out = run.files.writer(channel::work_file);
    for (std::string_view chunk = in.read_rest_chunk(); !chunk.empty(); chunk = in.read_rest_chunk()) {
        conv::check_break();
        out.print(chunk);
    }
}

void process_group(RunContext& run, const std::string& name) {
    auto& files = run.files;
    auto& traps = run.traps;
    auto& screen = run.screen;
    const std::string group_path = run.work_dir + name;
    const std::string work_path = run.work_dir + work_file_name;

    // The group-open trap: the channel is closed and the name is shown.
    const Traps::Handling group_open_trap = [&](int) {
        files.close(channel::group_file);
        show(screen, field::name, name);
    };
    if (!traps.step(group_open_trap, [&] { files.open_input(channel::group_file, group_path); })) return;

    const GroupNameParts parts = split_group_name(name);
    run.group.name = name;
    run.group.base = parts.base;
    run.group.extension = parts.extension;

    // The abandon trap: any failure of the work file, the spill file, the
    // group file's reading or the replacement ends this group.
    std::string work_host;
    std::string spill_host;
    const Traps::Handling abandon_trap = [&](int number) { show_error(screen, number); };
    auto abandon = [&] { discard_group_work(run, work_host, spill_host); };

    if (!traps.step(abandon_trap, [&] {
            files.open_output(channel::work_file, work_path);
            work_host = files.host_path(channel::work_file);
        })) {
        return abandon();
    }

    std::int64_t size = 0;
    traps.step([&] {
        show(screen, field::name, name);
        size = files.size(channel::group_file);
        show(screen, field::size, size);
    });
    if (size == 0) {
        files.close(channel::group_file);
        traps.step([&] { files.close(channel::work_file); });
        traps.step([&] { files.remove(work_path); });
        if (!run.options.no_small_file_deletion) traps.step([&] { files.remove(group_path); });
        return;
    }

    run.group_kills_present =
        load_group_kill_list(run.rt, run.group.base, run.group_kills, !run.options.no_history, run.today());
    run.group.reset();

    const bool line_mode = run.group.extension == "udr";
    if (!traps.step(abandon_trap, [&] {
            if (line_mode)
                filter_lines(run);
            else
                filter_messages(run, spill_host);
            keep_rest(run);
            files.writer(channel::work_file).sync();
        })) {
        return abandon();
    }

    // The final retained display: messages written, or the line counter.
    run.group.first_chars = run.group.last_line.substr(0, 5);
    traps.step([&] { show(screen, field::retained, line_mode ? run.group.lines_written : run.group.retained); });
    traps.step([&] { show(screen, field::position, files.size(channel::group_file)); });
    traps.step([&] {
        screen.color(colour::cyan);
        show(screen, field::cleaning, "Cleaning up.");
    });

    std::string group_host;
    if (!traps.step(abandon_trap, [&] {
            group_host = files.host_path(channel::group_file);
            files.close(channel::group_file);
            files.close(channel::work_file);
            check_replaceable(group_host);
            conv::replace_file(work_host, group_host);
        })) {
        return abandon();
    }

    traps.step([&] { files.open_input(channel::group_file, group_path); });
    bool small = false;
    traps.step([&] { small = files.size(channel::group_file) <= small_file_threshold; });
    files.close(channel::group_file);
    if (small && !run.options.no_small_file_deletion) traps.step([&] { files.remove(group_path); });

    if (!run.options.no_history) save_group_history(run.rt, run.group.base, run.group_kills);
}

}  // namespace

void run_group_stage(RunContext& run) {
    draw_status_screen(run.screen);
    for (const std::string& name : run.groups) {
        if (name.empty()) continue;
        draw_status_screen(run.screen);
        process_group(run, name);
    }
}

}  // namespace siftweed
