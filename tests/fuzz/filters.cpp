// The two filters on any group file and any kill lists, against a plain
// model of their rules: the work file byte for byte, the retained and
// discarded counts and every kill text's hits; the spill file (made to
// happen often by a small memory budget) changes nothing and is gone at the
// end.
//
// Data: the global kill list, the group kill list and the group file,
// separated by the bytes FE FE. Control byte: bit 0 line mode, bit 1 -CASE,
// bit 2 -HIST, bit 3 a group kill list is present, bits 4-5 the memory
// budget (256 MiB, 1, 100 or 4096 bytes), bit 6 adds 3000 kill texts cut
// from the group file itself to the global list.
#include <cstdint>
#include <filesystem>

#include "errors/error.h"
#include "filter/work_files.h"
#include "filter/history_sink.h"
#include "filter/kill_lists.h"
#include "filter/disk_actor.h"
#include "filter/run_context.h"
#include "filter/safety_net.h"
#include "filter/scanner.h"
#include "filter/work_file_sink.h"
#include "filter/error_policy.h"
#include "fuzz_support.h"

namespace {

using namespace fuzz;

std::vector<std::string> kill_texts(const std::string& file) {
    std::vector<std::string> texts;
    for (const auto& line : model_lines(file).lines) texts.push_back(trim_right_blanks(line));
    return texts;
}

// The kill texts as they are compared: folded when the line is folded too.
std::vector<std::string> compared(const std::vector<std::string>& texts, bool fold) {
    std::vector<std::string> out;
    for (const auto& t : texts) out.push_back(fold ? fold_a_to_z(t) : t);
    return out;
}

bool hits(const std::string& kill, const std::string& line) {
    return kill.size() >= 2 && line.find(kill) != std::string::npos;
}

int first_hit(const std::vector<std::string>& texts, const std::string& line) {
    for (std::size_t k = 0; k < texts.size(); ++k)
        if (hits(texts[k], line)) return static_cast<int>(k);
    return -1;
}

struct Model {
    std::string work_file;
    int retained = 0;  // messages, or lines in line mode
    int discarded = 0;
    std::vector<int> global_hits, group_hits;
};

Model model_messages(const std::vector<std::string>& lines, const std::vector<std::string>& global_texts,
                     const std::vector<std::string>* group_texts, bool fold, bool count) {
    Model m;
    const auto global = compared(global_texts, fold);
    const auto group = compared(group_texts ? *group_texts : std::vector<std::string>{}, fold);
    m.global_hits.assign(global.size(), 0);
    m.group_hits.assign(group.size(), 0);
    for (std::size_t i = 0; i < lines.size();) {
        bool killed = false;
        std::string kept;
        for (;;) {
            const std::string& line = lines[i++];
            if (!killed) {
                const std::string compared_line = fold ? fold_a_to_z(line) : line;
                int k = first_hit(global, compared_line);
                if (k >= 0) {
                    killed = true;
                    m.global_hits[k] += count;
                } else if (group_texts && (k = first_hit(group, compared_line)) >= 0) {
                    killed = true;
                    m.group_hits[k] += count;
                }
                m.discarded += killed;
                if (!killed) kept += line + "\r\n";
            }
            if ((!line.empty() && line[0] == '.') || i == lines.size()) break;
        }
        if (!killed) {
            ++m.retained;
            m.work_file += kept + "\r\n";
        }
    }
    return m;
}

Model model_lines_mode(const std::vector<std::string>& lines, const std::vector<std::string>& global_texts,
                       const std::vector<std::string>* group_texts, bool count) {
    Model m;
    const auto global = compared(global_texts, true);
    const auto group = compared(group_texts ? *group_texts : std::vector<std::string>{}, true);
    m.global_hits.assign(global.size(), 0);
    m.group_hits.assign(group.size(), 0);
    for (const auto& raw_line : lines) {
        const std::string line = fold_a_to_z(raw_line);
        bool killed = false;
        if (const int k = first_hit(global, line); k >= 0) {
            killed = true;
            m.global_hits[k] += count;
        }
        for (std::size_t k = 0; k < group.size(); ++k) {
            if (!hits(group[k], line)) continue;
            killed = true;
            m.group_hits[k] += count;
        }
        if (killed) {
            ++m.discarded;
        } else {
            ++m.retained;
            m.work_file += raw_line + "\r\n";
        }
    }
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const Input in = take_input(bytes, size);
    const bool line_mode = in.control & 1, fold = in.control & 2, hist = in.control & 4,
               present = in.control & 8, huge_list = in.control & 64;
    constexpr std::size_t budgets[] = {std::size_t(256) << 20, 1, 100, 4096};
    const std::size_t budget = budgets[(in.control >> 4) & 3];
    auto sections = split(in.data, "\xFE\xFE", 3);
    std::string& group_file = sections[2];

    std::string global_file = sections[0];
    if (huge_list && !group_file.empty()) {
        // Kill texts that do occur, so that the first one in list order matters.
        group_file.resize(std::min<std::size_t>(group_file.size(), 2048));
        for (std::size_t k = 0; k < 3000; ++k)
            global_file += "\r\n" + group_file.substr((k * 7919) % group_file.size(), 2 + k % 7);
    }
    const std::vector<std::string> global = kill_texts(global_file);
    const std::vector<std::string> group = kill_texts(sections[1]);
    // The model tries every kill text on every line, and a small budget
    // spills nearly every message through a file of its own: keep the work
    // of one input bounded.
    const std::size_t kills = 1 + global.size() + group.size();
    std::size_t limit = (std::size_t(64) << 20) / kills;
    if (budget < budgets[0]) limit = std::min<std::size_t>(limit, 16 << 10);
    group_file.resize(std::min(group_file.size(), limit));

    empty_scratch();
    write_file(scratch() / "siftweed.dat", global_file);
    if (present) write_file(scratch() / "grp.swl", sections[1]);
    write_file(scratch() / "grp.dlu", group_file);

    auto rt = scratch_runtime();
    siftweed::SafetyNet net(*rt, {}, 0, 0);
    siftweed::DiskActor act(*rt);
    siftweed::RunContext run(*rt, net, act);
    siftweed::arm_default_trap(run.traps, run.screen);
    siftweed::load_global_kill_list(*rt, run.global_kills);
    run.group.kills_present = siftweed::load_group_kill_list(*rt, "grp", run.group.kills, !hist, run.today.text());
    FUZZ_CHECK(run.group.kills_present == present, "group kill list present");
    FUZZ_CHECK(run.global_kills.entries.size() == global.size(), "global kill texts");
    FUZZ_CHECK(!present || run.group.kills.entries.size() == group.size(), "group kill texts");

    run.files.open_input(siftweed::channel::group_file, "grp.dlu");
    run.files.open_output(siftweed::channel::work_file, siftweed::work_file_name);
    dos::Single kept = 0;
    dos::Single discarded = 0;
    {
        std::string spill_host;
        siftweed::HeldMessage held;
        siftweed::WorkFileSink work({run.screen, run.files.writer(siftweed::channel::work_file), run.files,
                                     siftweed::spill_file_name, spill_host, held, true, budget});
        siftweed::HistorySink history(run.global_kills, run.group.kills, run.today);
        siftweed::SinkChain<siftweed::WorkFileSink, siftweed::HistorySink> work_and_history(work, history);
        siftweed::ScanSink& sinks = hist ? static_cast<siftweed::ScanSink&>(work) : work_and_history;
        siftweed::GlobalMatchers matchers;
        try {
            siftweed::Scanner scanner(line_mode ? siftweed::ScanMode::line : siftweed::ScanMode::message,
                                      run.global_kills, present ? &run.group.kills : nullptr,
                                      fold ? siftweed::CaseMode::fold_a_to_z : siftweed::CaseMode::exact, matchers);
            dos::LineSource& in = run.files.reader(siftweed::channel::group_file);
            scanner.scan(in, sinks);
        } catch (const dos::BasicError& e) {
            std::fprintf(stderr, "error %d\n", e.number);
            FUZZ_CHECK(false, "a filter raised an error");
        }
        kept = work.kept();
        discarded = work.discarded();
    }
    run.files.close(siftweed::channel::group_file);
    run.files.close(siftweed::channel::work_file);

    const auto lines = model_lines(group_file).lines;
    const Model m = line_mode ? model_lines_mode(lines, global, present ? &group : nullptr, !hist)
                              : model_messages(lines, global, present ? &group : nullptr, fold, !hist);
    // Behind the filtered text, the bytes from the first Ctrl-Z on, unchanged.
    const std::size_t ctrl_z = group_file.find('\x1A');
    const std::string rest = ctrl_z == std::string::npos ? "" : group_file.substr(ctrl_z);
    FUZZ_CHECK(read_file(scratch() / siftweed::work_file_name) == m.work_file + rest, "work file");
    FUZZ_CHECK(!std::filesystem::exists(scratch() / siftweed::spill_file_name), "no spill file left");
    FUZZ_CHECK(kept == static_cast<float>(m.retained), "retained count");
    FUZZ_CHECK(discarded == static_cast<float>(m.discarded), "discarded count");
    for (std::size_t k = 0; k < global.size(); ++k) {
        const auto& e = run.global_kills.entries[k];
        FUZZ_CHECK(e.hits == static_cast<float>(m.global_hits[k]), "global hit count");
        FUZZ_CHECK(e.last_hit == (m.global_hits[k] > 0 ? run.today.text() : ""), "global last-hit date");
    }
    for (std::size_t k = 0; present && k < group.size(); ++k)
        FUZZ_CHECK(run.group.kills.entries[k].hits == static_cast<float>(m.group_hits[k]), "group hit count");
    return 0;
}
