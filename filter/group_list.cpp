#include "filter/group_list.h"

#include "errors/control.h"
#include "errors/error.h"
#include "dos/interpreter.h"
#include "program/process.h"
#include "dos/text.h"
#include "filter/own_files.h"

namespace siftweed {

namespace {

constexpr int list_channel = 1;
// Needs its own number because the list channel is still open, partly read, while an entry is
// expanded.
constexpr int listing_channel = 2;
constexpr std::string_view listing_file = "siftweed.tmp";

std::string as_group_name(std::string_view line) { return dos::lower(dos::trim(line)); }

// A name listed for a wildcard entry joins the group list unless it is one
// of the program's own files.
void add_listed_name(std::vector<std::string>& groups, std::string name) {
    if (!is_own_file(name)) groups.push_back(std::move(name));
}

// The names the command interpreter lists for a wildcard entry, in order.
void expand_through_interpreter(dos::Runtime& rt, const std::string& work_dir, const std::string& entry,
                                std::vector<std::string>& groups) {
    auto& files = rt.channels;
    auto& traps = rt.traps;
    const std::string command = "dir " + work_dir + entry + " /b > " + std::string(listing_file);
    // A break ends the run at once, and the listing goes with it.
    try {
        traps.step([&] { dos::run_command(rt.fs, command); });
        traps.step([&] { files.open_input(listing_channel, listing_file); });
        if (traps.test([&] { return files.size(listing_channel) > 0; })) {
            while (traps.more(files, listing_channel))
                traps.step([&] { add_listed_name(groups, as_group_name(files.read_line(listing_channel))); });
        }
    } catch (const dos::KeyboardBreak&) {
        files.discard(listing_channel);
        try {
            files.remove(listing_file);
        } catch (const dos::BasicError&) {
        }
        throw;
    }
    files.close(listing_channel);
    traps.step([&] { files.remove(listing_file); });
}

// The same names, listed in memory: the listing file itself, which the
// interpreter leaves out, is left out here too. For a run that changes
// nothing: afterwards the listing file counts as gone, as after the
// interpreter's listing it is.
void expand_in_memory(dos::Runtime& rt, const std::string& work_dir, const std::string& entry,
                      std::vector<std::string>& groups) {
    dos::DosFileSystem& fs = rt.fs;
    rt.traps.step([&] {
        const std::string target = fs.resolve_for_create(listing_file);
        for (const std::string& name : fs.listing(work_dir + entry)) {
            if (fs.resolve_for_create(work_dir + name) == target) continue;
            add_listed_name(groups, as_group_name(name));
        }
        try {
            fs.act_as_deleted(fs.resolve_existing(listing_file));
        } catch (const dos::BasicError&) {
            // None there, or none the listing could replace.
        }
    });
}

}  // namespace

// Cuts by position without looking for a dot: "general.msg" gives "general" and "msg", "readme.c"
// gives "read" and "e.c", and "abcd" gives "abcd" and "bcd".
GroupNameParts split_group_name(std::string_view name) {
    if (name.size() <= 4) return {std::string(name), std::string(name.substr(name.size() >= 3 ? name.size() - 3 : 0))};
    return {std::string(name.substr(0, name.size() - 4)), std::string(name.substr(name.size() - 3))};
}

std::vector<std::string> load_group_list(dos::Runtime& rt, const std::string& work_dir, WildcardListing listing) {
    auto& files = rt.channels;
    auto& traps = rt.traps;
    std::vector<std::string> groups;
    traps.step([&] { files.open_input(list_channel, "siftweed.grp"); });
    while (traps.more(files, list_channel)) {
        std::string entry;
        if (!traps.step([&] { entry = as_group_name(files.read_line(list_channel)); })) continue;
        if (!is_wildcard_entry(entry))
            groups.push_back(std::move(entry));
        else if (listing == WildcardListing::in_memory)
            expand_in_memory(rt, work_dir, entry, groups);
        else
            expand_through_interpreter(rt, work_dir, entry, groups);
    }
    files.close(list_channel);
    return groups;
}

}  // namespace siftweed
