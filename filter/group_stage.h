// The group stage: every group file of the group list is opened, filtered
// through the work file in message or line mode, replaced by its filtered
// text, and deleted when it is left empty or nearly empty.
//
// A group file is never lost or damaged: it is replaced only by a work file
// that was written completely and flushed to disk, in one atomic rename. At
// the first failure of the work file, the spill file, the reading of the group
// file or the rename, the group is abandoned: its error number is shown, the
// group file stays as it was, the work and spill files are removed, and the
// run goes on with the next group.
#pragma once

namespace siftweed {
struct RunContext;
void run_group_stage(RunContext& run);
}  // namespace siftweed
