/*
 * Adds up the killed records of kept runs by walking from the state directory down to each run,
 * its index directory and the manifests in it. Each level absorbs its own failure: a manifest that
 * cannot be read counts as empty text, a run that throws is left, and a store that throws ends the
 * walk with what was gathered so far. Storing and looking up build the key alike, list file
 * lower-cased and kill text unchanged, so the two must change together.
 */
#include "report/kept_kills.h"

#include <algorithm>

#include "errors/error.h"
#include "dos/text.h"
#include "host/host_files.h"
#include "state/killed_store.h"
#include "state/state_dir.h"
#include "state/state_files.h"
#include "state/store_manifest.h"

namespace swreport {

namespace {

using dos::host::HeldDirectory;

// The text of a plain file of `dir`, "" when there is none to read.
std::string text_of(const HeldDirectory& dir, const std::string& name) {
    try {
        return dos::read_whole_file(dir, name).value_or("");
    } catch (const dos::BasicError&) {
        return "";
    }
}

bool is_directory(const HeldDirectory& dir, const std::string& name) {
    const auto st = dir.entry(name);
    return st && st->kind == dos::host::Kind::directory;
}

// Work directories are compared as exact strings. Records go straight into `kills`, so when a
// later step throws, those already added from this run stay counted.
void add_run(const HeldDirectory& run, const std::string& work_host, KeptKills& kills) {
    const siftweed::RunManifest m = siftweed::read_manifest(text_of(run, std::string(siftweed::manifest_name)));
    if (m.work_dir_host != work_host || !is_directory(run, std::string(siftweed::index_dir_name))) return;
    const HeldDirectory index = run.directory(siftweed::index_dir_name);
    for (const std::string& name : dos::directory_names(index)) {
        if (name.starts_with(".")) continue;  // a group never put in place
        for (const siftweed::KilledEntry& k : siftweed::read_manifest(text_of(index, name)).killed) {
            const auto key = std::make_pair(dos::lower(k.list_file), k.kill_text);
            ++kills.by_text[key];
            std::vector<std::string>& groups = kills.groups[key];
            // A path is kept once, in the order first met: three records of one text from one
            // group raise its count by 3 but add one path.
            if (std::find(groups.begin(), groups.end(), k.group_host) == groups.end()) groups.push_back(k.group_host);
        }
    }
}

}  // namespace

std::uint64_t KeptKills::count(const std::string& list_file, const std::string& text) const {
    const auto it = by_text.find({dos::lower(list_file), text});
    return it == by_text.end() ? 0 : it->second;
}

const std::vector<std::string>* KeptKills::groups_of(const std::string& list_file, const std::string& text) const {
    const auto it = groups.find({dos::lower(list_file), text});
    // The pointer leads into the map, so it is good only while this KeptKills and its entry exist;
    // null means no record.
    return it == groups.end() ? nullptr : &it->second;
}

KeptKills read_kept_kills(const std::string& work_host) {
    KeptKills kills;
    const siftweed::StatePlace place = siftweed::state_place_from_environment();
    if (place.directory.empty()) return kills;
    // A state directory others may write is no witness; siftweed makes it
    // private when it next runs, the report leaves it as it is.
    const auto entry = dos::host::entry_status(place.directory);
    // The mask covers the write bits of group and others: mode 0755 gives 0 and goes on, 0775
    // gives 020 and returns the empty result.
    if (!entry || entry->kind != dos::host::Kind::directory || (entry->mode & 022) != 0) return kills;
    try {
        const siftweed::StateAccess state = siftweed::open_state_directory(place.directory, false);
        if (!state.directory.held() || !is_directory(state.directory, std::string(siftweed::killed_dir_name)))
            return kills;
        const HeldDirectory killed = state.directory.directory(siftweed::killed_dir_name);
        for (const std::string& id : dos::directory_names(killed)) {
            if (id.starts_with(".") || !is_directory(killed, id)) continue;
            try {
                add_run(killed.directory(id), work_host, kills);
            } catch (const dos::BasicError&) {
                // A run that cannot be read says nothing.
            }
        }
    } catch (const dos::BasicError&) {
        // No store to be read.
    }
    return kills;
}

}  // namespace swreport
