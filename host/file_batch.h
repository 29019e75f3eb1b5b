// New files put in place together. Each file of a batch is complete under
// its hidden name (host_files.h); putting the batch in place forces the data
// of all of them to the disk in one flush of their file system, then gives
// each its name by one rename, in the order they were added, then flushes
// each directory once. So after a crash or a power cut every name of the
// batch shows its old text or the complete new one, as with a file committed
// alone, for one flush of data and one of the directory per batch instead of
// one of each per file.
//
// Until the batch is put in place, its files do not show under their names:
// a caller that reads, lists or deletes those names puts it in place first.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "host/host_files.h"

namespace dos::host {

class FileBatch {
public:
    // A batch is due when it holds this many files, this many bytes, or a
    // file that has waited this long (so that little waits unnamed).
    static constexpr std::size_t most_files = 1000;
    static constexpr std::int64_t most_bytes = std::int64_t{64} << 20;
    static constexpr std::chrono::milliseconds longest_wait{1000};

    FileBatch() = default;
    FileBatch(const FileBatch&) = delete;
    FileBatch& operator=(const FileBatch&) = delete;
    ~FileBatch();  // as discard()

    // Takes a complete new file of `bytes` bytes: it is closed now and takes
    // its name when the batch is put in place. Raises as a failing close does
    // (error_for_write_errno); the file is then dropped.
    void add(NewFile file, std::int64_t bytes);
    bool empty() const { return waiting_.empty(); }
    bool due() const;

    // Flushes the data of every file to the disk, renames each to its name
    // and flushes the directories. Raises error_for_write_errno for a failing
    // flush (no file of the batch takes its name) or the error of a failing
    // rename (the files before it have their names, it and those after it
    // are dropped and their names keep what they held). Empty afterwards.
    void put_in_place();
    // Drops every file: their names keep what they held.
    void discard() noexcept;

private:
    std::vector<NewFile::Unplaced> waiting_;
    std::int64_t bytes_ = 0;
    std::chrono::steady_clock::time_point first_added_{};
};

}  // namespace dos::host
