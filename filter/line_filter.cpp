#include "filter/line_filter.h"

#include "conventions/control.h"
#include "filter/group_stage.h"
#include "filter/kill_matching.h"
#include "filter/run_context.h"
#include "filter/status_screen.h"

namespace siftweed {

void filter_lines(RunContext& run) {
    auto& group = run.group;
    auto& in = run.files.reader(channel::group_file);
    auto& out = run.files.writer(channel::work_file);
    KillMatcher global(run.global_kills, CaseMode::fold_a_to_z);
    KillMatcher group_list(run.group_kills, CaseMode::fold_a_to_z);
    const bool count_hits = !run.options.hist;
    auto hit = [&](KillEntry& entry) {
        group.killed = true;
        if (count_hits) {
            entry.hits += 1;
            entry.last_hit = run.today();
        }
    };

    group.lines_written = 0;
    group.discarded = 0;
    while (!in.at_end()) {
        conv::check_break();
        const std::string_view line = in.read_line();
        group.last_line.assign(line);
        show(run.screen, field::position, in.blocks() * 128);
        group.killed = false;
        if (const int g = global.first_hit(line); g >= 0) hit(run.global_kills.entries[static_cast<std::size_t>(g)]);
        if (run.group_kills_present)
            group_list.for_each_hit(line, [&](int k) { hit(run.group_kills.entries[static_cast<std::size_t>(k)]); });
        if (!group.killed) {
            out.print_line(line);
            group.lines_written += 1;
            show(run.screen, field::retained, group.lines_written);
        } else {
            group.discarded += 1;
            show(run.screen, field::discarded, group.discarded);
            show(run.screen, field::sample, group.sample_blank);
        }
    }
}

}  // namespace siftweed
