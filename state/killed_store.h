// The killed store: killed/<run id>/ in the state directory keeps, for one
// run, every message or line the filter killed (per group a file of the
// group's name, holding the killed bytes exactly as the group file held
// them), every file the run deleted (under deleted/, taken whole before the
// deletion: a second name where the file system allows, else a flushed
// copy), and the manifest of where each came from (store_manifest.h).
//
// Best effort: a store that cannot be written changes nothing of what the
// run does to the work directory; the first failure is remembered so that
// the log and the end of the run can say so.
#pragma once
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "state/state_files.h"
#include "state/kill_list_id.h"
#include "state/store_manifest.h"

namespace siftweed {

inline constexpr std::string_view killed_dir_name = "killed";
inline constexpr std::string_view deleted_dir_name = "deleted";
inline constexpr std::string_view index_dir_name = "index";

class KilledStore {
public:
    // `run_fields`: the fields of the manifest's run record.
    KilledStore(std::string run_dir, std::vector<std::string> run_fields)
        : run_dir_(std::move(run_dir)), run_fields_(std::move(run_fields)) {}


    // Before a file is deleted: a second name for it in the store. The store
    // file's name, or "" when it could not be kept; then `why_not` tells why
    // when the file itself cannot be read (the store goes on keeping others).
    std::string keep_before_delete(const std::string& host_path, std::string& why_not);
    // After the deletion: the manifest records it, or, when the file was not
    // deleted after all, the kept copy goes again.
    void deleted(DeletedEntry entry);
    void not_deleted(const std::string& store_file);

    // Run directories last changed before `cutoff` are removed.
    void prune(const std::string& killed_dir, std::time_t cutoff);

    const std::string& run_dir() const { return run_dir_; }
    bool failed() const { return !failure_.empty(); }
    const std::string& failure() const { return failure_; }
    std::size_t killed_count() const { return killed_; }
    std::size_t deleted_count() const { return deleted_; }

private:
    friend class KilledGroupWriter;
    bool ready();
    void append_manifest(const std::string& line);
    void note_failure(int number);
    std::string free_name(const std::string& wanted) const;

    std::string run_dir_;
    std::vector<std::string> run_fields_;
    bool created_ = false;
    std::string failure_;
    std::size_t killed_ = 0;
    std::size_t deleted_ = 0;
};

// The killed units of one group, taken while the group file is read: in
// batches, their bytes copied from the group file through a handle of its
// own, into files that are put in place only when the group has been
// replaced (commit); a group that is abandoned leaves nothing. Its index
// (index/<store file>) holds the manifest records of its units. Never
// raises: a failure is noted in the store and the rest is not kept.
class KilledGroupWriter {
public:
    KilledGroupWriter(KilledStore& store, const std::string& group_name, const std::string& group_dos,
                      const std::string& group_host, bool line_mode);
    ~KilledGroupWriter();
    KilledGroupWriter(const KilledGroupWriter&) = delete;
    KilledGroupWriter& operator=(const KilledGroupWriter&) = delete;

    // One killed unit: its bytes in the group file, its number, and the kill
    // text that took it (its list file and 1-based entry). `line`, for a
    // unit that is one line, is that line as read: when it and its line end
    // (CR LF, CR or none) are exactly the unit's bytes, they are taken from
    // it instead of being read again.
    void add(const dos::ByteRange& unit, std::uint64_t number, KillListId list, std::string_view list_file,
             int entry, std::string_view kill_text, std::optional<std::string_view> line = std::nullopt);
    // Puts the group's store file and index in place.
    void commit();

private:
    // Bytes gathered for one write: a block of which the first `used` bytes
    // are filled.
    struct Gathered {
        std::unique_ptr<char[]> block;
        std::size_t size = 0;
        std::size_t used = 0;

        std::size_t room() const { return size - used; }
        char* end() { return block.get() + used; }
        std::string_view text() const { return {block.get(), used}; }
        // A block of at least `wanted` bytes, what it holds kept.
        void grow(std::size_t wanted);
    };

    void add_index_record(std::int64_t length, std::uint64_t number, int list, int entry);
    void add_text_record(int list, std::string_view list_file, int entry, std::string_view kill_text);
    void append_index(std::string_view record);  // a whole record, through the index's block
    void add_bytes(std::string_view line, std::size_t line_end);
    void add_range(const dos::ByteRange& unit);
    void flush_ranges();
    void flush_bytes();
    void flush_index();
    void fail(int number);

    KilledStore& store_;
    std::string group_host_;
    std::string store_file_;
    // The store file and the index, under hidden names until commit().
    std::optional<dos::AppendedFile> data_file_;
    std::optional<dos::AppendedFile> index_file_;
    std::unique_ptr<dos::HeldFile> source_;
    std::vector<dos::ByteRange> units_;  // to be read from the group file
    Gathered bytes_;                       // or taken from the lines; one of them is empty
    Gathered index_;
    std::vector<std::uint8_t> text_written_[2];  // per list, by entry: its text record is in the index
    bool list_named_[2] = {false, false};         // per list: its key's record is in the index
    std::uint64_t last_number_ = 0;  // of the last unit in the index
    std::size_t count_ = 0;
    bool active_ = false;
};

// The name of a group's store file: the group name with its directory
// separators as "_", so that it stays one name in the run's directory.
std::string store_name_of(const std::string& group_name);

}  // namespace siftweed
