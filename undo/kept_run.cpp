/*
 * Loads what a run recorded and passes on only records whose names stay inside the run's directory
 * and its work directory. The manifest comes first, because its work directory is what each host
 * path is checked against; the deleted records are filtered next, then the killed records of each
 * group index are merged in. The name helpers answer "" or false for a name they refuse, and each
 * refusal in the reader leaves a phrase in `refused`.
 */
#include "undo/kept_run.h"

#include <algorithm>

#include "errors/error.h"
#include "state/killed_store.h"
#include "state/state_files.h"

namespace swundo {

using siftweed::KilledEntry;

bool is_store_file(const std::string& name) {
    // The excluded names belong to the run's own bookkeeping beside the store files; a restore
    // removes a store file once it is done with it.
    return dos::host::is_plain_name(name) && name[0] != '.' && name != siftweed::manifest_name &&
           name != siftweed::index_dir_name && name != siftweed::deleted_dir_name && name != siftweed::restoring_name;
}

std::string deleted_store_file(const std::string& store_file) {
    const std::string prefix = std::string(siftweed::deleted_dir_name) + "/";
    if (!store_file.starts_with(prefix)) return "";
    const std::string name = store_file.substr(prefix.size());
    return dos::host::is_plain_name(name) && name[0] != '.' ? name : "";
}

std::string work_file_name(const siftweed::RunManifest& m, const std::string& host_path) {
    std::string dir = m.work_dir_host;
    if (dir.empty() || dir[0] != '/') return "";
    // Without the closing slash, "/work" would also be a prefix of "/work2/A".
    if (!dir.ends_with('/')) dir += '/';
    if (!host_path.starts_with(dir)) return "";
    const std::string name = host_path.substr(dir.size());
    if (!dos::host::is_plain_name(name) || name.find('\\') != std::string::npos) return "";
    return name;
}

namespace {

// The text of a plain file of `dir`, "" when there is none to read.
std::string text_of(const dos::host::HeldDirectory& dir, const std::string& name) {
    try {
        return dos::read_whole_file(dir, name).value_or("");
    } catch (const dos::BasicError&) {
        return "";
    }
}

}  // namespace

KeptRun read_kept_run(const dos::host::HeldDirectory& killed, const std::string& id) {
    if (!dos::host::is_plain_name(id) || id[0] == '.') dos::raise_error(dos::err::file_not_found);
    KeptRun run{id, killed.directory(id), {}, {}};
    run.manifest = siftweed::read_manifest(text_of(run.dir, std::string(siftweed::manifest_name)));
    // The predicate also writes the refusals, whose trailing comma lets the caller add "left
    // alone".
    std::erase_if(run.manifest.deleted, [&](const siftweed::DeletedEntry& d) {
        const bool bad = deleted_store_file(d.store_file).empty() || work_file_name(run.manifest, d.host_path).empty();
        if (bad) run.refused.push_back("the deleted record naming " + d.store_file + " and " + d.host_path + ",");
        return bad;
    });
    dos::host::HeldDirectory index;
    try {
        index = run.dir.directory(siftweed::index_dir_name);
    } catch (const dos::BasicError&) {
        // Without a readable index the run still counts, with what its manifest alone gave.
        return run;
    }
    for (const std::string& name : dos::directory_names(index)) {
        if (!is_store_file(name)) continue;  // a group never put in place, or no store file
        siftweed::RunManifest of_group = siftweed::read_manifest(text_of(index, name));
        // An index speaks for its own store file alone, and for a group file
        // of the work directory.
        const auto foreign = std::find_if(of_group.killed.begin(), of_group.killed.end(), [&](const KilledEntry& k) {
            return k.store_file != name || work_file_name(run.manifest, k.group_host).empty();
        });
        // One foreign record discards the whole index, so none of its other records are merged
        // either.
        if (foreign != of_group.killed.end()) {
            run.refused.push_back("the index " + name + ", whose records name " + foreign->store_file + " and " +
                                  foreign->group_host + ",");
            continue;
        }
        run.manifest.killed.insert(run.manifest.killed.end(), std::make_move_iterator(of_group.killed.begin()),
                                   std::make_move_iterator(of_group.killed.end()));
        // Only the original filed under the index's own name is taken over.
        if (const auto original = of_group.originals.find(name); original != of_group.originals.end())
            run.manifest.originals[name] = original->second;
    }
    return run;
}

std::string first_line(const KeptRun& run, const KilledEntry& k) {
    std::string bytes;
    try {
        // At most 200 bytes are read, so a longer first line is cut there.
        bytes = dos::read_file_range(run.dir, k.store_file, k.offset, std::min<std::int64_t>(k.length, 200));
    } catch (const dos::BasicError&) {
        return "(not kept)";
    }
    // With no line end found, the whole text is returned; a unit that opens with one gives "".
    return bytes.substr(0, bytes.find_first_of("\r\n"));
}

}  // namespace swundo
