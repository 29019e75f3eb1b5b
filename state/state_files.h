// Files of the program's own state (the run log, kept messages and files),
// outside the DOS drive, each reached through a held directory
// (host/held_directory.h): relative to its descriptor, never through a
// link, by plain one-component names. Every failure raises a BasicError, so
// that a caller can say in words what failed. None of these ever touches a
// file the DOS side sees, except take_back, which puts a kept file back
// under a new name without replacing anything, and append_by_replacement.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"
#include "host/held_directory.h"
#include "host/host_files.h"

namespace dos {

using host::HeldDirectory;

// Creates the directory and its missing parents, each new one with mode 0700.
void make_private_directories(const std::string& path);

// Appends text with one write to a file made with mode 0600 when missing;
// with `flushed`, the file reaches the disk before this returns.
void append_to_file(const HeldDirectory& dir, std::string_view name, std::string_view text, bool flushed = false);

// The whole of an ordinary file, or nullopt when there is none of that name.
std::optional<std::string> read_whole_file(const HeldDirectory& dir, std::string_view name);

// Writes a new file (mode 0600) beside `name`, flushes it, renames it over
// `name` and flushes the directory.
void replace_file_text(const HeldDirectory& dir, std::string_view name, std::string_view text);

// Names in a directory (no "." or ".."), sorted; empty when it cannot be read.
std::vector<std::string> directory_names(const HeldDirectory& dir);

std::int64_t size_of_file(const std::string& path);

// A file that cannot be read, told apart from a place that cannot be
// written: a copy of it fails for it alone.
struct UnreadableFile : BasicError {};
// A file that changed while it was copied (a writer that does not lock
// wrote to it): the copy is not what it holds, and it is not to go.
struct ChangedFile : BasicError {};

// A second name in `dir` for a file given by host path: a hard link where
// the file system allows, else a flushed copy with the file's permission
// bits (UnreadableFile when it cannot be read, ChangedFile when it changed
// meanwhile). The new name must not exist. The directory is flushed.
void keep_copy(const std::string& from, const HeldDirectory& dir, std::string_view name);

// A file of the state written at its end through one descriptor, kept open
// between writes; the first write makes it (mode 0600, never through a link).
class AppendedFile {
public:
    AppendedFile(const HeldDirectory& dir, std::string name) : dir_(&dir), name_(std::move(name)) {}
    ~AppendedFile();
    AppendedFile(const AppendedFile&) = delete;
    AppendedFile& operator=(const AppendedFile&) = delete;

    void append(std::string_view bytes);
    bool opened() const { return fd_.open(); }
    // Ends the writing, the file's bytes flushed to the disk; raises the
    // error of a failing flush or close.
    void close_flushed();
    const std::string& name() const { return name_; }
    const HeldDirectory& directory() const { return *dir_; }

private:
    friend class HeldFile;
    int descriptor();

    const HeldDirectory* dir_;
    std::string name_;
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
    // The file as it stands now (also when its name is another's by then).
    host::Status status() const;

private:
    host::Descriptor fd_;
};

// Bytes [offset, offset + length) of an ordinary file, as many as it holds.
std::string read_file_range(const HeldDirectory& dir, std::string_view name, std::int64_t offset,
                            std::int64_t length);

// Where a file that is put in place by a rename stands before the rename:
// the device and inode it will have under its name.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
// The identity of an entry, nullopt when there is none.
std::optional<FileIdentity> identity_of(const HeldDirectory& dir, std::string_view name);
// Told the identity the new file will have, just before the rename that
// puts it in place (so that an interrupted caller can tell afterwards
// whether the rename took place).
using BeforeRename = std::function<void(const FileIdentity&)>;

// Puts a kept file back as `to_name` in `to`, which must not exist (58 when
// it does): a rename where possible (no replacement), else a flushed copy
// (mode 0600 until complete, then the kept file's permission bits) put in
// place without replacing anything; the kept file goes.
void take_back(const HeldDirectory& from, std::string_view name, const HeldDirectory& to, std::string_view to_name,
               const BeforeRename& before_rename);

// Appends bytes to an ordinary file of `dir` the way the filter replaces a
// group file: under an exclusive lock on it, a new file beside it (mode
// 0600 until complete) gets its text with the bytes in front of its first
// Ctrl-Z, is flushed, takes the old file's mode and owner, and is renamed
// over it; the directory is flushed. A file that is not there is made with
// the bytes alone (never over one that appears meanwhile: 58). 70 when the
// lock is not had within 10 seconds.
void append_by_replacement(const HeldDirectory& dir, std::string_view name, std::string_view bytes,
                           const BeforeRename& before_rename);

}  // namespace dos
