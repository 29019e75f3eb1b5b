// What of a kept run still stands in the work directory, so that swundo
// restore puts back only what is missing. A run that was stopped (killed,
// or the machine going down) after its store had kept a group's killed
// units, and before the filtered text took the group file's name, left
// the group file as it was, every unit still in it; one stopped after a
// file was kept and before it was deleted left the file where it was.
//
// The records these judgements rest on are outside input: a record can
// only make a file count as still there, so that less is put back, never
// lead anything to be written.
#pragma once
#include <string>

#include "host/held_directory.h"
#include "state/store_manifest.h"
#include "undo/kept_run.h"

namespace swundo {

enum class GroupFileState {
    // The killed units are not in it (the run replaced it, or there is no
    // record of the file it read): they are put back.
    units_missing,
    // The very file the run read, unchanged since: the run never replaced it.
    never_replaced,
    // The first killed unit stands in it where it stood in the file the run
    // read: the run never replaced it, and it has changed since (a writer
    // appended to it, say).
    holds_units_changed,
};

// How the group file `name` of `work` stands to the killed units of
// `store_file` of the run, whose first unit is `first`.
GroupFileState group_file_state(const KeptRun& run, const dos::host::HeldDirectory& work, const std::string& name,
                                const std::string& store_file, const siftweed::KilledEntry& first);

// Whether the file `name` of `work` is the deleted file `kept` of the run's
// deleted/ (a second name of it, or a copy byte for byte): the run never
// deleted it, or it is back already.
bool same_as_kept(const dos::host::HeldDirectory& deleted, const std::string& kept,
                  const dos::host::HeldDirectory& work, const std::string& name);

}  // namespace swundo
