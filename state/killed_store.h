// The killed store: killed/<run id>/ in the state directory keeps, for one
// run, every message or line the filter killed (per group a file of the
// group's name, holding the killed bytes exactly as the group file held
// them), every file the run deleted (under deleted/, taken whole before the
// deletion: a second name where the file system allows, else a flushed
// copy), and the manifest of where each came from (store_manifest.h).
//
// Everything is reached through the held state directory, never through a
// link. A run holds its own directory locked while it lives (the lock is
// its mark of a live run), and no prune removes a directory another run
// holds. What the store keeps is flushed to the disk (file, then directory)
// when it is put in place, so that it may be kept before the group file or
// the deleted file loses it.
//
// A store that cannot be written is noted (failed(), failure()); whether the
// run may kill without it is the caller's to decide.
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
// swundo's record of the restore it is about to do, in the run's directory.
inline constexpr std::string_view restoring_name = "restoring";

class KilledStore {
public:
    // `state`: the held state directory (none: nothing can be kept);
    // `run_fields`: the fields of the manifest's run record, whose first is
    // the run's id.
    KilledStore(const dos::HeldDirectory* state = nullptr, std::vector<std::string> run_fields = {})
        : state_(state), run_fields_(std::move(run_fields)) {}
    KilledStore(KilledStore&&) = default;
    KilledStore& operator=(KilledStore&&) = default;

    // Makes the run's directory when it is not there yet, locks it as live,
    // and writes the manifest's run record (flushed): true when the store
    // can keep what the run takes away.
    bool ready();

    // Before a file is deleted: a second name for it in the store and its
    // manifest record (`entry`, whose store file is filled in), both
    // flushed, so that it is kept and seen before it goes. The store file's
    // name, or "" when it could not be kept; then `why_not` tells why when
    // the file itself cannot be read (the store goes on keeping others).
    std::string keep_before_delete(DeletedEntry entry, std::string& why_not);
    // After the deletion: counted; or, when the file was not deleted after
    // all, the manifest says so and the kept copy goes again.
    void deleted(const std::string& store_file);
    void not_deleted(const std::string& store_file);
    // After the deletion of a file kept as a copy: what writers that waited
    // for its lock appended to it from `offset` on (read through `from_fd`,
    // the deleted file still open) is added to the copy, flushed.
    void add_late_bytes(const std::string& store_file, int from_fd, std::int64_t offset);

    // Run directories last changed before `cutoff` are removed, but never
    // one that a live run holds, and nothing outside killed/ (a killed/
    // that is a link is left alone). Entries of killed/ that are no
    // directory go when they are as old.
    void prune(std::time_t cutoff);

    // The run's directory, for words ("" before it is known).
    std::string run_dir() const;
    bool failed() const { return !failure_.empty(); }
    const std::string& failure() const { return failure_; }
    // The error number of the first failure (0 when none).
    int failure_number() const { return failure_number_; }
    std::size_t killed_count() const { return killed_; }
    std::size_t deleted_count() const { return deleted_; }

private:
    friend class KilledGroupWriter;
    void append_manifest(const std::string& line);
    void note_failure(int number);
    std::string free_name(const std::string& wanted) const;
    std::string run_id() const;

    const dos::HeldDirectory* state_;
    std::vector<std::string> run_fields_;
    dos::HeldDirectory run_;      // killed/<run id>, locked while the run lives
    dos::HeldDirectory index_;    // its index/
    dos::HeldDirectory deleted_dir_;  // its deleted/
    std::string failure_;
    int failure_number_ = 0;
    std::size_t killed_ = 0;
    std::size_t deleted_ = 0;
};

// The killed units of one group, taken while the group file is read: in
// batches, their bytes copied from the group file through a handle of its
// own, into files under hidden names that commit() flushes and puts in
// place; a writer that goes without commit() leaves nothing, and one that
// takes no unit leaves the store untouched. Its index
// (index/<store file>) holds the manifest records of its units. Never
// raises: a failure is noted in the store and the rest is not kept.
class KilledGroupWriter {
public:
    KilledGroupWriter(KilledStore& store, const std::string& group_name, const std::string& group_dos,
                      const std::string& group_host, bool line_mode);
    ~KilledGroupWriter();
    KilledGroupWriter(const KilledGroupWriter&) = delete;
    KilledGroupWriter& operator=(const KilledGroupWriter&) = delete;

    // Units longer than this are copied from the group file rather than
    // held a second time.
    static constexpr std::int64_t longest_held = std::int64_t(1) << 20;

    // One killed unit: its bytes in the group file, its number, and the kill
    // text that took it (its list file and 1-based entry). `line` is the
    // unit as read (or, for a unit that is one line, its text): when it and
    // the line end it lacks (CR LF, CR or none) are exactly the unit's
    // bytes, they are taken from it instead of being read again.
    void add(const dos::ByteRange& unit, std::uint64_t number, KillListId list, std::string_view list_file,
             int entry, std::string_view kill_text, std::optional<std::string_view> line = std::nullopt);
    // Writes what is gathered, flushes the group's store file and index to
    // the disk, puts them in place where swundo sees them and flushes their
    // directories: after it, every unit added is kept durably. True when
    // so (also when there was no unit); false when the store failed (its
    // failure() says why). The group stage calls it before it replaces the
    // group file, and withdraw() when the group is then left as it was.
    bool commit();
    // Takes back what commit() put in place: the group file still holds
    // those units.
    void withdraw() noexcept;
    // The error number of the failure that keeps the group from being kept:
    // the group file's when it could not be read again, else the store's
    // first (path/file access when it names none).
    int failure_number() const;

private:
    void begin();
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
    void add_original_record();
    void append_index(std::string_view record);  // a whole record, through the index's block
    void add_bytes(std::string_view line, std::size_t line_end);
    void add_range(const dos::ByteRange& unit);
    void flush_ranges();
    void flush_bytes();
    void flush_index();
    void fail(int number);

    KilledStore& store_;
    std::string group_name_;
    std::string group_dos_;
    std::string group_host_;
    bool line_mode_;
    std::string store_file_;
    // The store file and the index, under hidden names until commit().
    std::optional<dos::AppendedFile> data_file_;
    std::optional<dos::AppendedFile> index_file_;
    bool committed_ = false;
    std::unique_ptr<dos::HeldFile> source_;
    std::vector<dos::ByteRange> units_;  // to be read from the group file
    Gathered bytes_;                       // or taken from the lines; one of them is empty
    Gathered index_;
    std::vector<std::uint8_t> text_written_[2];  // per list, by entry: its text record is in the index
    bool list_named_[2] = {false, false};         // per list: its key's record is in the index
    std::uint64_t last_number_ = 0;  // of the last unit in the index
    std::int64_t first_killed_ = -1;  // where the first unit stands in the group file
    std::size_t count_ = 0;
    std::size_t dropped_ = 0;  // units added while nothing could be kept
    int own_failure_ = 0;      // the group file could not be read again
    bool begun_ = false;       // the first unit was added
    bool active_ = false;
};

// The name of a group's store file: the group name with its directory
// separators as "_", so that it stays one name in the run's directory, and
// never hidden or one of the directory's own names.
std::string store_name_of(const std::string& group_name);

}  // namespace siftweed
