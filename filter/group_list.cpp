#include "filter/group_list.h"

#include "conventions/interpreter.h"
#include "conventions/text.h"
#include "filter/run_context.h"

namespace siftweed {

namespace {

constexpr int list_channel = 1;
constexpr int listing_channel = 2;
constexpr std::string_view listing_file = "siftweed.tmp";

std::string as_group_name(std::string_view line) { return conv::lower(conv::trim(line)); }

// The names the command interpreter lists for a wildcard entry, in order.
void expand_through_interpreter(RunContext& run, const std::string& entry) {
    auto& files = run.files;
    auto& traps = run.traps;
    const std::string command = "dir " + run.work_dir + entry + " /b > " + std::string(listing_file);
    traps.step([&] { conv::run_command(run.rt.fs, command); });
    traps.step([&] { files.open_input(listing_channel, listing_file); });
    if (traps.test([&] { return files.size(listing_channel) > 0; })) {
        while (traps.more(files, listing_channel))
            traps.step([&] { run.groups.push_back(as_group_name(files.read_line(listing_channel))); });
    }
    files.close(listing_channel);
    traps.step([&] { files.remove(listing_file); });
}

// The same names, listed in memory: the listing file itself, which the
// interpreter leaves out, is left out here too.
void expand_in_memory(RunContext& run, const std::string& entry) {
    const conv::DosFileSystem& fs = run.rt.fs;
    run.traps.step([&] {
        const std::string target = fs.resolve_for_create(listing_file);
        for (const std::string& name : fs.listing(run.work_dir + entry)) {
            if (fs.resolve_for_create(run.work_dir + name) == target) continue;
            run.groups.push_back(as_group_name(name));
        }
    });
}

}  // namespace

bool is_wildcard_entry(std::string_view entry) {
    return entry.find_first_of("*?") != std::string_view::npos;
}

GroupNameParts split_group_name(std::string_view name) {
    if (name.size() <= 4) return {std::string(name), std::string(name.substr(name.size() >= 3 ? name.size() - 3 : 0))};
    return {std::string(name.substr(0, name.size() - 4)), std::string(name.substr(name.size() - 3))};
}

void load_group_list(RunContext& run, WildcardListing listing) {
    auto& files = run.files;
    auto& traps = run.traps;
    run.groups.clear();
    traps.step([&] { files.open_input(list_channel, "siftweed.grp"); });
    while (traps.more(files, list_channel)) {
        std::string entry;
        if (!traps.step([&] { entry = as_group_name(files.read_line(list_channel)); })) continue;
        if (!is_wildcard_entry(entry))
            run.groups.push_back(std::move(entry));
        else if (listing == WildcardListing::in_memory)
            expand_in_memory(run, entry);
        else
            expand_through_interpreter(run, entry);
    }
    files.close(list_channel);
}

}  // namespace siftweed
