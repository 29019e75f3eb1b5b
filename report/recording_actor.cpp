/*
 * Stands in for the file operations of a filter run by keeping records in memory and adjusting
 * what later lookups see. Deletions go through the channel table with a recorder that reports to
 * the `deleted` hook and then to the run's own watch. A replacement relies on the work file opened
 * earlier, whose counted bytes become the group file's new size. Saved histories are kept by host
 * path, so a later read under another spelling of the name can find them.
 */
#include "report/recording_actor.h"

#include <utility>

#include "dos/channel_table.h"
#include "errors/error.h"
#include "host/host_files.h"
#include "state/state_files.h"
#include "program/process.h"
#include "filter/work_files.h"

namespace swreport {

namespace {

// Takes each file the removal would delete, and hands it on to the run's own
// watch (its log), as a deletion would.
class DeletionRecorder final : public dos::DeletionWatch {
public:
    DeletionRecorder(std::string dos_dir, siftweed::DeletionReason why, dos::DeletionWatch* next,
                     std::function<void(const Deletion&)> told)
        : dos_dir_(std::move(dos_dir)), why_(why), next_(next), told_(std::move(told)) {}

    void before_delete(const std::string& host_path) override {
        // Reset first, so a file whose size cannot be read is told with 0 and not with the size of
        // the file before it.
        size_ = 0;
        try {
            size_ = dos::size_of_file(host_path);
        } catch (const dos::BasicError&) {
        }
        if (next_) next_->before_delete(host_path);
    }
    void after_delete(const std::string& host_path, bool deleted) override {
        // With `dos_dir_` "C:\MSG\" and host path "/d/msg/a.grp" the name told is "C:\MSG\a.grp".
        if (deleted) told_({host_path, dos_dir_ + host_path.substr(host_path.rfind('/') + 1), size_, why_});
        if (next_) next_->after_delete(host_path, deleted);
    }

private:
    std::string dos_dir_;
    siftweed::DeletionReason why_;
    dos::DeletionWatch* next_;
    std::function<void(const Deletion&)> told_;
    std::int64_t size_ = 0;
};

// The directory part of a DOS name, up to its last "\" or ":".
std::string dos_directory(std::string_view dos_name) {
    // "C:\MSG\*.TMP" gives "C:\MSG\", "C:A.GRP" gives "C:", and a bare "A.GRP" gives an empty
    // string.
    const std::size_t end = dos_name.find_last_of("\\:");
    return std::string(end == std::string_view::npos ? std::string_view() : dos_name.substr(0, end + 1));
}

}  // namespace

void RecordingActor::delete_files(std::string_view dos_name, const Spared& spared, siftweed::DeletionReason why,
                                  dos::DeletionWatch* watch) {
    DeletionRecorder recorder(dos_directory(dos_name), why, watch, [this](const Deletion& d) { deleted(d); });
    rt_.channels.act_as_removing(dos_name, spared, &recorder);
}

std::string RecordingActor::open_work_file(const std::string& dos_name) {
    // Opened before the old file is hidden: if this throws, the old file stays visible to the run.
    rt_.channels.open_nowhere(siftweed::channel::work_file, dos_name);
    // The work file takes the name: an old file of that name is gone.
    remove_work_file(dos_name);
    return "";
}

void RecordingActor::remove_work_file(const std::string& dos_name) {
    try {
        rt_.fs.act_as_deleted(rt_.fs.resolve_existing(dos_name));
    } catch (const dos::BasicError&) {
        // No old work file: nothing would be left under the name.
    }
}

std::int64_t RecordingActor::replace_group_file(const siftweed::GroupReplacement& r) {
    auto& files = rt_.channels;
    const std::int64_t size = files.writer(siftweed::channel::work_file).bytes_printed();
    files.close(siftweed::channel::work_file);
    dos::host::check_may_replace(r.group_host);
    // Asks the group file's reader, so that channel must stay open until this check is done; a
    // failure leaves `replaced_` and the last size untouched.
    if (!files.reader(siftweed::channel::group_file).unchanged_since_read(r.group_host))
        dos::raise_error(dos::err::path_file_access_error);
    replaced_[r.group_host] = size;
    last_replaced_size_ = size;
    files.close(siftweed::channel::group_file);
    return 0;
}

std::optional<std::int64_t> RecordingActor::size_after_replacement(const std::string&) {
    // Hands the size out once: a second call without a new replacement gets nullopt.
    return std::exchange(last_replaced_size_, std::nullopt);
}

void RecordingActor::save_history(const siftweed::HistoryFile& file, const siftweed::KillList& list) {
    // The records of a list or a history that could not be read stay as they are.
    if (list.unreadable || list.history_unreadable) return;
    auto& files = rt_.channels;
    std::string host;
    // A failed open ends the save here, leaving any list stored earlier for that history in place.
    if (!rt_.traps.step([&] {
            files.open_nowhere(file.channel, file.name);
            host = files.host_path(file.channel);
        }))
        return;
    rt_.traps.step([&] { files.close(file.channel); });
    // Keeps a copy, replacing an earlier save; a pointer already given out by `history_saved` then
    // sees the new list.
    histories_[host] = list;
    rt_.fs.act_as_written(host);
}

const siftweed::KillList* RecordingActor::history_saved(const std::string& dos_name) const {
    try {
        const auto it = histories_.find(rt_.fs.resolve_for_create(dos_name));
        return it == histories_.end() ? nullptr : &it->second;
    } catch (const dos::BasicError&) {
        return nullptr;
    }
}

void RecordingActor::open_chain_file(int channel, const std::string& dos_name) {
    rt_.channels.open_nowhere(channel, dos_name);
}

// Control does not return to the run: the exception unwinds it, and the caller must catch it as
// the normal end.
void RecordingActor::start_reader(const dos::ProgramStart&) { throw siftweed::ReaderStartRecorded{}; }

int open_error(dos::Runtime& rt, const std::string& dos_name) {
    constexpr int probe_channel = 200;  // used by no stage
    try {
        rt.channels.open_input(probe_channel, dos_name);
        rt.channels.close(probe_channel);
        return 0;
    } catch (const dos::BasicError& e) {
        return e.number;
    }
}

}  // namespace swreport
