// A kept run of siftweed read back by swundo. Its records are outside
// input: a store file is only ever a plain file of the run's own directory
// (one name, never hidden, never through a link), and a file to write is
// only ever a file of the run's work directory (the directory the run's
// manifest names, reached without links) given by one name without a
// separator or "..". Records that name anything else are left out here, so
// that nothing after can act on them.
#pragma once
#include <string>
#include <vector>

#include "host/held_directory.h"
#include "state/store_manifest.h"

namespace swundo {

struct KeptRun {
    std::string id;
    dos::host::HeldDirectory dir;  // killed/<id>
    siftweed::RunManifest manifest;
    // Records left out, in words, for the user.
    std::vector<std::string> refused;
};

// Whether a name may be a store file of killed units in the run's directory.
bool is_store_file(const std::string& name);
// The file under deleted/ a deleted record names ("deleted/NAME"); "" when
// it names none.
std::string deleted_store_file(const std::string& store_file);
// The name in the work directory that a record's host path stands for: ""
// when it is no file of the run's work directory.
std::string work_file_name(const siftweed::RunManifest& m, const std::string& host_path);

// The run of that id in killed/, with the killed records of every group's
// index; raises 53 when there is no such run (or it is no plain directory).
KeptRun read_kept_run(const dos::host::HeldDirectory& killed, const std::string& id);

// The first line of a killed unit as kept ("(not kept)" when it is not).
std::string first_line(const KeptRun& run, const siftweed::KilledEntry& k);

}  // namespace swundo
