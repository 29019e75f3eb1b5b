/*
 * Copies the group file to the work file line by line, leaving out the lines the rule says are
 * hit. For each line the rule reports its hits to a callback that updates the kill entries, and
 * its return value then decides between writing and dropping. The counts kept in the shared group
 * state start again at zero on each call.
 */
#include "filter/line_filter.h"

#include "conventions/control.h"
#include "filter/hit_rules.h"
#include "filter/run_context.h"
#include "filter/status_screen.h"
#include "filter/work_files.h"

namespace siftweed {

void filter_lines(RunContext& run) {
    auto& group = run.group;
    auto& in = run.files.reader(channel::group_file);
    auto& out = run.files.writer(channel::work_file);
    LineHitRule rule(run.global_kills, run.group_kills, run.group_kills_present);
    // Governs only the hit counts and dates; a line is still dropped when history is off.
    const bool count_hits = !run.options.no_history;
    auto count = [&](const Hit& hit) {
        if (!count_hits) return;
        KillEntry& entry = entry_of(run.global_kills, run.group_kills, hit);
        entry.hits += 1;
        entry.last_hit = run.today();
    };

    LineField position{field::position};
    group.lines_written = 0;
    group.discarded = 0;
    while (!in.at_end()) {
        conv::check_break();
        const std::string_view line = in.read_line();
        group.last_line.assign(line);
        position.show(run.screen, in.blocks() * 128);
        group.killed = rule.for_each_hit(line, count);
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
