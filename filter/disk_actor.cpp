#include "filter/disk_actor.h"

#include "dos/channel_table.h"
#include "errors/control.h"
#include "errors/error.h"
#include "host/host_files.h"
#include "program/process.h"
#include "state/killed_store.h"
#include "filter/work_files.h"

namespace siftweed {

namespace {
// How long a writer that came late is waited for.
constexpr std::chrono::seconds late_writer_wait{10};
}  // namespace

void DiskActor::delete_files(std::string_view dos_name, const Spared& spared, DeletionReason,
                             dos::DeletionWatch* watch) {
    rt_.channels.remove(dos_name, spared, watch);
}

std::string DiskActor::open_work_file(const std::string& dos_name) {
    // Private until it replaces the group file, whose attributes it takes.
    rt_.channels.open_output(channel::work_file, dos_name, dos::host::Durability::file_synced);
    rt_.channels.stay_private(channel::work_file);
    return rt_.channels.host_path(channel::work_file);
}

void DiskActor::remove_work_file(const std::string& dos_name) { rt_.channels.remove(dos_name); }

// The group file stays open, and locked, until it has been replaced. Just
// before, it is looked at once more: a file that grew meanwhile (a writer
// that does not lock appended to it) or that is no longer the one under the
// name is left as it is, nothing of it lost (75). What the scan killed is in
// the store, on the disk, before the rename: a run stopped at any point
// leaves every killed unit in the group file or in the store. A store that
// cannot take them leaves the group file as it is, with the store's error.
// Writers that opened the old file and wait for its lock append to it once
// it is let go: they are let through first, and what they appended goes to
// the end of the new file.
std::int64_t DiskActor::replace_group_file(const GroupReplacement& r) {
    auto& files = rt_.channels;
    files.close(channel::work_file);
    // A read-only group file, or one the user may not write, stays.
    dos::host::check_may_replace(r.group_host);
    if (!files.reader(channel::group_file).unchanged_since_read(r.group_host))
        dos::raise_error(dos::err::path_file_access_error);
    if (r.killed && !r.killed->commit()) dos::raise_error(r.killed->failure_number());
    try {
        dos::replace_file(r.work_host, r.group_host);
    } catch (const dos::BasicError&) {
        // The group file still holds what the store kept of it.
        if (r.killed) r.killed->withdraw();
        throw;
    }
    std::int64_t late = 0;
    try {
        late = files.reader(channel::group_file).carry_late_appends(r.group_host, late_writer_wait, dos::check_break);
    } catch (const dos::BasicError&) {
        // The replacement stands; what could not be carried stays in the
        // old file, which the abandon trap does not bring back.
        files.close(channel::group_file);
        throw;
    }
    files.close(channel::group_file);
    return late;
}

std::optional<std::int64_t> DiskActor::size_after_replacement(const std::string& dos_name) {
    auto& files = rt_.channels;
    std::optional<std::int64_t> size;
    rt_.traps.step([&] { files.open_input(channel::group_file, dos_name); });
    rt_.traps.step([&] { size = files.size(channel::group_file); });
    files.close(channel::group_file);
    return size;
}

void DiskActor::save_history(const HistoryFile& file, const KillList& list) { siftweed::save_history(rt_, file, list); }

void DiskActor::open_chain_file(int channel, const std::string& dos_name) { rt_.channels.open_output(channel, dos_name); }

void DiskActor::start_reader(const dos::ProgramStart& start) { rt_.start_program(start); }

}  // namespace siftweed
