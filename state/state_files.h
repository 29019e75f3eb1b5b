// Host files of the program's own state (the run log, kept messages and
// files), outside the DOS drive: plain host paths, no DOS names. Built on
// the host-file layer (host_files.h), which makes every call to the host and
// turns its errno values into error numbers: every failure raises a
// BasicError, so that a caller can say in words what failed. None of these
// ever touches a file the DOS side sees, except take_back, which puts a kept
// file back under a new name without replacing anything, and
// append_by_replacement.
#pragma once
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/error.h"
#include "host/host_files.h"

namespace dos {

// Creates the directory and its missing parents, each new one with mode 0700.
void make_private_directories(const std::string& path);

// Appends text with one write to a file made with mode 0600 when missing.
void append_to_file(const std::string& path, std::string_view text);

// The whole file, or nullopt when it does not exist.
std::optional<std::string> read_whole_file(const std::string& path);

// Writes a new file beside `path`, flushes it, and renames it over `path`.
void replace_file_text(const std::string& path, std::string_view text);

// Names in a directory (no "." or ".."), sorted; empty when it is missing.
std::vector<std::string> directory_names(const std::string& path);

// Removes a file or a directory with all it holds; nothing when missing.
void remove_tree(const std::string& path);

bool path_exists(const std::string& path);
bool is_directory(const std::string& path);
std::int64_t size_of_file(const std::string& path);
std::time_t modified_time(const std::string& path);

// A file that cannot be read, told apart from a place that cannot be
// written: a copy of it fails for it alone.
struct UnreadableFile : BasicError {};

// A second name for a file: a hard link where the file system allows it,
// else a flushed copy with the file's permission bits (UnreadableFile when
// it cannot be read). The new name must not exist.
void keep_copy(const std::string& from, const std::string& to);

// A file of the state written at its end through one descriptor, kept open
// between writes; the first write makes it (mode 0600, never through a link).
class AppendedFile {
public:
    explicit AppendedFile(std::string path = {}) : path_(std::move(path)) {}
    ~AppendedFile();
    AppendedFile(const AppendedFile&) = delete;
    AppendedFile& operator=(const AppendedFile&) = delete;

    void append(std::string_view bytes);
    bool opened() const { return fd_.open(); }
    // Ends the writing; raises the error of a failing close.
    void close();
    const std::string& path() const { return path_; }

private:
    friend class HeldFile;
    int descriptor();

    std::string path_;
    host::Descriptor fd_;
};

// The bytes [first, end) of a file.
struct ByteRange {
    std::int64_t first;
    std::int64_t end;
};
// A file kept open for reading by its host path, so that its bytes stay
// readable after its name has been given to another file.
class HeldFile {
public:
    explicit HeldFile(const std::string& path);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    // Appends the bytes of each range, in order, to `to`.
    void append_ranges_to(const std::vector<ByteRange>& ranges, AppendedFile& to) const;

private:
    host::Descriptor fd_;
};

// Bytes [offset, offset + length) of a file, as many of them as it holds.
std::string read_file_range(const std::string& path, std::int64_t offset, std::int64_t length);

// Puts a kept file back as `to`, which must not exist (58 when it does): a
// rename where possible (no replacement), else a flushed copy with the kept
// file's permission bits; `from` goes.
void take_back(const std::string& from, const std::string& to);

// Renames a file of the state (the new name is replaced).
void rename_file(const std::string& from, const std::string& to);

// Appends bytes to a file the way the filter replaces a group file: under an
// exclusive lock on it, a new file beside it gets its text and the bytes,
// is flushed, takes the old file's mode, and is renamed over it; the
// directory is flushed. A file that is not there is made with the bytes
// alone (never over one that appears meanwhile: 58). 70 when the lock is not
// had within 10 seconds.
void append_by_replacement(const std::string& path, std::string_view bytes);


}  // namespace dos
