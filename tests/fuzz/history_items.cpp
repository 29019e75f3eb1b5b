// History records read back by item reading. Any bytes as "siftweed.khf"
// are merged into a global kill list without a crash and without a reading
// loop that stands still; and a kill list saved as a history file loads back
// with every hit count (in its number form) and every date it had.
//
// Control byte: bit 0 builds the saved kill list from the data (one kill
// text, count and date per line of it) instead of reading the data as a
// history file.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>

#include "errors/error.h"
#include "dos/item_reader.h"
#include "filter/kill_lists.h"
#include "filter/disk_actor.h"
#include "filter/run_context.h"
#include "filter/safety_net.h"
#include "filter/error_policy.h"
#include "fuzz_support.h"

namespace {

using namespace fuzz;

void read_as_history(const std::string& data) {
    // The records as the history loader reads them: a key line, a number
    // item, a text item; every round consumes something until the end.
    auto channel = input_channel(data);
    while (!channel->at_end()) {
        const std::int64_t before = channel->consumed();
        try {
            channel->read_line();
            dos::read_number_item(*channel);
            dos::read_text_item(*channel);
        } catch (const dos::BasicError& e) {
            FUZZ_CHECK(e.number == dos::err::input_past_end || e.number == dos::err::overflow ||
                           e.number == dos::err::type_mismatch,
                       "errors of history reading");
        }
        FUZZ_CHECK(channel->consumed() > before, "every record moves on");
    }

    empty_scratch();
    write_file(scratch() / "siftweed.khf", data);
    auto rt = scratch_runtime();
    siftweed::SafetyNet net(*rt, {}, 0, 0);
    siftweed::DiskActor act(*rt);
    siftweed::RunContext run(*rt, net, act);
    siftweed::arm_default_trap(run.traps, run.screen);
    for (const auto& line : model_lines(data).lines) {
        if (run.global_kills.entries.size() == 64) break;
        run.global_kills.entries.push_back({trim_right_blanks(line), 0, {}});
    }
    siftweed::load_global_history(*rt, run.global_kills, run.today.text());
    FUZZ_CHECK(!run.files.is_open(2), "the history file is closed again");
}

// A date text as item reading gives it back: no comma, quote or line end,
// nothing that reading skips, and no blanks or tabs at either end. An empty
// one would make the reading take the next line as the date.
std::string as_date(std::string_view text) {
    std::string date;
    for (char c : text)
        if (c != ',' && c != '"' && c != '\r' && c != '\n' && c != '\0' && c != '\x1A') date.push_back(c);
    const std::size_t start = date.find_first_not_of(" \t");
    if (start == std::string::npos) return "12-31-1999";
    const std::size_t end = date.find_last_not_of(" \t");
    return date.substr(start, end + 1 - start);
}

void round_trip(const std::string& data) {
    empty_scratch();
    auto rt = scratch_runtime();
    siftweed::SafetyNet net(*rt, {}, 0, 0);
    siftweed::DiskActor act(*rt);
    siftweed::RunContext run(*rt, net, act);
    siftweed::arm_default_trap(run.traps, run.screen);
    std::set<std::string> keys;
    const auto lines = model_lines(data).lines;
    for (std::size_t i = 0; i < lines.size() && i < 256; ++i) {
        // A kill text is a line without trailing blanks; one that ends in a
        // line feed would run into its count line, and one given twice
        // merges into its first entry.
        std::string key = trim_right_blanks(lines[i]);
        if ((!key.empty() && key.back() == '\n') || !keys.insert(key).second) continue;
        float hits = static_cast<float>(i);
        if (key.size() >= 4) std::memcpy(&hits, key.data(), 4);
        if (!std::isfinite(hits)) hits = static_cast<float>(i);
        run.global_kills.entries.push_back({key, hits, as_date(key.substr(key.size() / 2))});
    }
    const auto saved = run.global_kills.entries;
    siftweed::save_history(*rt, siftweed::global_history_file(), run.global_kills);
    for (auto& e : run.global_kills.entries) e.hits = -1;
    siftweed::load_global_history(*rt, run.global_kills, run.today.text());
    const auto& loaded = run.global_kills.entries;
    for (std::size_t i = 0; i < saved.size(); ++i) {
        FUZZ_CHECK(dos::number_form(loaded[i].hits) == dos::number_form(saved[i].hits), "hit count");
        FUZZ_CHECK(loaded[i].last_hit == saved[i].last_hit, "last-hit date");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const Input in = take_input(bytes, size);
    if (in.control & 1)
        round_trip(in.data);
    else
        read_as_history(in.data);
    return 0;
}
