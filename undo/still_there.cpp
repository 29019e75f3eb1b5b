/*
 * Judges from file identities, sizes, times and bytes how much of a kept run is still in place.
 * group_file_state starts with the metadata of one lookup and reads bytes only when that does not
 * match the manifest's record; same_as_kept likewise goes from identity to size to whole contents.
 * A file that is absent, not a regular file or unreadable counts as not there.
 */
#include "undo/still_there.h"

#include "errors/error.h"
#include "state/state_files.h"

namespace swundo {

namespace {

using dos::host::HeldDirectory;

// Bytes of a file, "" when it cannot be read: what cannot be read is not
// taken for there.
std::string range_of(const HeldDirectory& dir, const std::string& name, std::int64_t offset, std::int64_t length) {
    try {
        return dos::read_file_range(dir, name, offset, length);
    } catch (const dos::BasicError&) {
        return "";
    }
}

// All six properties must agree. Device and inode tell the file from another one now under the
// same name; size and the two times tell whether it was touched since. One difference is enough to
// send the caller on to comparing bytes.
bool unchanged_original(const dos::host::Status& now, const siftweed::OriginalGroupFile& read) {
    return now.kind == dos::host::Kind::file && static_cast<std::uint64_t>(now.device) == read.device &&
           static_cast<std::uint64_t>(now.inode) == read.inode && now.size == read.size &&
           now.modified_ns == read.modified_ns && now.changed_ns == read.changed_ns;
}

}  // namespace

GroupFileState group_file_state(const KeptRun& run, const HeldDirectory& work, const std::string& name,
                                const std::string& store_file, const siftweed::KilledEntry& first) {
    const auto original = run.manifest.originals.find(store_file);
    if (original == run.manifest.originals.end()) return GroupFileState::units_missing;
    const std::optional<dos::host::Status> now = work.entry(name);
    if (!now || now->kind != dos::host::Kind::file) return GroupFileState::units_missing;
    if (unchanged_original(*now, original->second)) return GroupFileState::never_replaced;
    // A file the run replaced holds, where its first killed unit stood, what
    // followed that unit; a file that holds the unit there holds what
    // putting it back would add a second time.
    const siftweed::OriginalGroupFile& read = original->second;
    // Without a position or a length there is nothing to compare: an empty unit would equal the ""
    // of a failed read and pass for present.
    if (read.first_killed < 0 || first.length <= 0) return GroupFileState::units_missing;
    const std::string unit = range_of(run.dir, store_file, first.offset, first.length);
    // A failed or short read of the store ends here, or two failed reads, both "", would look like
    // a match.
    if (static_cast<std::int64_t>(unit.size()) != first.length) return GroupFileState::units_missing;
    return range_of(work, name, read.first_killed, first.length) == unit ? GroupFileState::holds_units_changed
                                                                         : GroupFileState::units_missing;
}

bool same_as_kept(const HeldDirectory& deleted, const std::string& kept, const HeldDirectory& work,
                  const std::string& name) {
    const std::optional<dos::host::Status> there = work.entry(name);
    const std::optional<dos::host::Status> copy = deleted.entry(kept);
    if (!there || !copy || there->kind != dos::host::Kind::file || copy->kind != dos::host::Kind::file)
        return false;
    if (there->same_file(*copy)) return true;
    if (there->size != copy->size) return false;
    try {
        const std::optional<std::string> a = dos::read_whole_file(work, name);
        const std::optional<std::string> b = dos::read_whole_file(deleted, kept);
        // An empty optional on either side counts as different, so two reads that gave nothing do
        // not pass for equal files.
        return a && b && *a == *b;
    } catch (const dos::BasicError&) {
        return false;
    }
}

}  // namespace swundo
