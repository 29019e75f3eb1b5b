// The host's files: every call of the program into the host's file system
// goes through here, and so does every translation of an errno value into a
// DOS error number.
//
// Outputs are never written in place. A file is written as a new file under
// a hidden name beside the one it is meant to have (hidden names never show
// in a listing and are never matched by a pattern), and it is put in place
// whole, by one rename, when it is complete:
//
//     host::NewFile out = host::NewFile::create("/news/siftweed.khf");
//     write(out.fd(), ...);
//     out.commit(host::Durability::synced);   // or: drop it, nothing changes
//
// So a name shows, at every moment, either its old or its complete new text;
// a symbolic link under the name is replaced by the file (its target is not
// touched), and another name of a hard-linked file keeps the old text.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct stat;

namespace dos {

// The DOS error number for an errno value of an operation on a name.
// `on_directory` tells that the failure concerns a directory component of the
// name (ENOENT -> 76). ENOENT 53; ENOTDIR 76; EACCES/EPERM/EROFS 75;
// ENOSPC/EDQUOT 61; EMFILE/ENFILE 67; EEXIST 58; EXDEV 74; EIO 57; else 75.
int error_for_errno(int errno_value, bool on_directory = false);

namespace host {

// The error number of a failed read: 57 for a device failure, else 72.
int error_for_read_errno(int errno_value);
// The error number of a failed write or flush: 61 for a full disk or a file
// grown too large, 57 for a device failure, else 75.
int error_for_write_errno(int errno_value);

enum class Kind { file, directory, link, other };

struct Status {
    Kind kind = Kind::other;
    std::int64_t size = 0;
    mode_t mode = 0;  // permission bits only
    uid_t owner = 0;
    gid_t group = 0;
    nlink_t links = 0;
    dev_t device = 0;
    ino_t inode = 0;
    std::time_t modified = 0;
    // Modification and change times in nanoseconds: a write in place that
    // keeps the size still moves them.
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;

    bool same_file(const Status& other) const { return device == other.device && inode == other.inode; }
    // The same file, neither written nor changed since `other` was taken.
    bool unchanged_since(const Status& other) const {
        return same_file(other) && size == other.size && modified_ns == other.modified_ns &&
               changed_ns == other.changed_ns;
    }
};

// The entry under a name itself (a symbolic link is reported as a link), or
// nullopt when there is none; `error` (when given) receives the errno value.
std::optional<Status> entry_status(const std::string& path, int* error = nullptr);
// What a name leads to, symbolic links followed; nullopt as above.
std::optional<Status> target_status(const std::string& path, int* error = nullptr);
// The file behind an open descriptor; raises 57 when it cannot be asked.
Status open_status(int fd);
// The status of a file as stat(2) gives it.
Status status_from(const struct stat& st);
// The path of `name` in the directory `dir`.
std::string path_in(const std::string& dir, std::string_view name);

struct DirectoryEntry {
    std::string name;
    Kind kind;          // a symbolic link counts as what it leads to
    bool link = false;  // the entry is a symbolic link
};
// Every entry of a directory but "." and "..", in ascending byte order of
// the names. A directory that cannot be read raises its error as a path
// error (76 when it is not there).
std::vector<DirectoryEntry> read_directory(const std::string& dir);
// Only the names, in the order the directory gives them (faster: no entry is
// looked at).
std::vector<std::string> entry_names(const std::string& dir);
// The same names handed to `visit` one at a time, none kept: for a directory
// of any size. Raises as read_directory does.
void visit_entry_names(const std::string& dir, const std::function<void(std::string_view name)>& visit);

// Opens an ordinary file for reading, without waiting: a named pipe or a
// device under the name is refused like a missing file (53), so it cannot
// hold the program up. 75 when access is refused, 67 without descriptors,
// 53 otherwise. The descriptor is close-on-exec and blocking again.
int open_for_reading(const std::string& path);
// Closes a descriptor; errors are not reported (for inputs).
void close_quietly(int fd);

// Reads up to n bytes (retrying after a signal): the count, 0 at the end.
// Raises error_for_read_errno.
std::size_t read_some(int fd, char* buffer, std::size_t n);
// Writes all n bytes (retrying after a signal); raises error_for_write_errno.
void write_all(int fd, const char* data, std::size_t n);
// Starts writing bytes [from, from + n) of a file to the disk without waiting
// for them, so that a later flush has little left to do. Only a hint: where
// the host cannot, nothing happens.
void start_write_back(int fd, std::int64_t from, std::int64_t n) noexcept;

// An open descriptor of its own, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();

    int get() const { return fd_; }
    bool open() const { return fd_ >= 0; }
    int release() noexcept;
    // Closes it; raises error_for_write_errno for a failing close.
    void close();

private:
    int fd_;
};

// Plain opens of files that no DOS name stands for (the program's own
// state); each raises error_for_errno when it fails.
// For reading.
Descriptor open_read_only(const std::string& path);

// Reads up to n bytes at offset `at` (retrying after a signal): the count,
// 0 at the end. Raises error_for_read_errno.
std::size_t read_some_at(int fd, char* buffer, std::size_t n, std::int64_t at);
// Copies up to n bytes from offset `at` of `in` to the end of `out` inside
// the kernel: the count, 0 when the kernel cannot copy between them.
std::size_t copy_in_kernel(int in, std::int64_t at, int out, std::size_t n) noexcept;
// Forces a file's data to the disk; a file system that cannot is not an
// error. Raises error_for_write_errno.
void sync_file(int fd);
// Gives an open file permission bits; raises error_for_errno.
void set_mode(int fd, mode_t mode);

// How much a completed output must survive.
enum class Durability {
    scratch,      // only the rename: survives an interruption, not a power cut
    file_synced,  // the data reach the disk before the rename
    synced,       // and the directory is flushed after it
};

// The number of this process.
long process_id() noexcept;

// What a caller that makes many new files knows already: the process number
// (asked once, not once a file), and whether no entry stands under the final
// name (then none is looked for to lend its attributes).
struct NewFileHints {
    long process_id = 0;
    bool replaces_nothing = false;
};

// A new output, written under a hidden name in the directory of its final
// name, and put in place whole by commit(). Destroyed without commit(), it
// disappears and the final name keeps what it held.
class NewFile {
public:
    // Creates the new file (never through a link), mode 0600 until it is
    // put in place: then it takes the mode of the file it replaces, or,
    // replacing none, 0666 less the umask.
    // Raises 76 when the directory is missing, 67 without descriptors or
    // room for an entry, 75 otherwise.
    static NewFile create(const std::string& final_path);
    static NewFile create(const std::string& final_path, const NewFileHints& hints);
    // A new file that goes nowhere: its bytes are taken and dropped, and
    // putting it in place changes nothing. For a run that only records what
    // it would write. Raises what create() raises for a missing directory
    // (76) or one that takes no new file (75).
    static NewFile nowhere(const std::string& final_path);

    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&& other) noexcept;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile();

    int fd() const { return fd_; }
    const std::string& final_path() const { return final_path_; }
    bool open() const { return fd_ >= 0; }

    // Puts the file in place under its final name: a file it replaces lends
    // it its permission bits and, where the host allows, its owner and group.
    // Raises error_for_write_errno for a failing flush, the rename's error
    // otherwise; on failure the new file is gone and the name unchanged.
    void commit(Durability durability);
    // Closes and deletes the new file; the final name keeps what it held.
    void discard() noexcept;
    // The file stays mode 0600 when it is put in place: a file that is to
    // replace another later (which lends it its attributes then).
    void stay_private() { private_ = true; }

    // A complete file closed under its hidden name, which a batch puts in
    // place later (file_batch.h).
    struct Unplaced {
        std::string hidden_path;
        std::string final_path;
    };
    // Takes the attributes of the file it is to replace, as commit() does,
    // and closes the file without renaming it. Raises error_for_write_errno
    // for a failing close; the new file is then gone.
    Unplaced close_unplaced();

private:
    NewFile(int fd, std::string temp_path, std::string final_path, bool replaces_nothing);
    int fd_ = -1;
    bool replaces_nothing_ = false;
    std::string temp_path_;
    std::string final_path_;
    bool nowhere_ = false;
    bool private_ = false;
    void give_final_mode();
};

// Moves one complete file over another in one atomic rename; the file it
// replaces lends it its permission bits and, where allowed, owner and group.
// With Durability::synced the directory is flushed afterwards.
void replace(const std::string& from_path, const std::string& to_path, Durability durability);
// Renames without ever replacing: 58 when the new name exists.
void rename_no_replace(const std::string& from_path, const std::string& to_path);
// Makes a directory, unless one is there; raises error_for_errno.
void make_directory(const std::string& path, mode_t mode);
// Deletes a name (a link itself, never its target); raises error_for_errno.
void remove(const std::string& path);
// Deletes a name when it can; nothing is reported.
void remove_quietly(const std::string& path) noexcept;
// Forces the entries of a directory to the disk; a host that cannot is not
// an error.
void sync_directory(const std::string& dir) noexcept;
// The directory part of a path ("/a/b" for "/a/b/c", "/" for "/c", "." for "c").
std::string directory_of(const std::string& path);

// Whether the running user may write the file, as the host's access check
// says for the effective user and groups (not only the owner's write bit).
bool may_write(const std::string& path);
// Whether the name leads to an ordinary file the running user may execute.
bool may_execute(const std::string& path);
// Raises 75 unless a new file may take the name: there is no entry, or a
// leftover link (which is replaced, its target untouched), or an ordinary
// file that is not read-only (the owner's write bit, as the DOS attribute)
// and that the running user may write. A directory, a named pipe or a device
// is never replaced.
void check_may_replace(const std::string& path);
// Raises error_for_errno(.., true) when the directory may not be entered.
void check_enterable(const std::string& dir);
// Makes a directory the process's working directory; raises as above.
void change_working_directory(const std::string& dir);
// The process's working directory ("/" when it cannot be told).
std::string working_directory();
// The path with every link resolved, or the path itself when that fails.
std::string real_path(const std::string& path);
// What `path` leads to, every link resolved: its path as the host names the
// file it opens there, and that file's identity; nullopt when the path
// leads nowhere.
struct ResolvedPath {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
};
std::optional<ResolvedPath> resolved_path(const std::string& path);

// An exclusive advisory lock (flock) on a file or directory, held while the
// object lives.
class Lock {
public:
    // What happens between two tries while the lock is held elsewhere: it may
    // raise (a keyboard break) to give up waiting.
    using Waiting = std::function<void()>;

    // Locks an open descriptor, which stays the caller's; the lock ends when
    // the last descriptor of that open file is closed. Waits at most `wait`,
    // then gives up: false.
    static bool on_descriptor(int fd, std::chrono::milliseconds wait, const Waiting& between_tries);
    // Opens a file or directory (a link is followed: what it leads to is locked) and locks it. nullopt
    // when the lock is not had within `wait`; raises error_for_errno when the
    // name cannot be opened.
    static std::optional<Lock> on_path(const std::string& path, std::chrono::milliseconds wait,
                                       const Waiting& between_tries);

    Lock(Lock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    // The descriptor that holds the lock (of on_path: open for reading).
    int descriptor() const { return fd_; }
    Lock& operator=(Lock&& other) noexcept;
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    ~Lock();

private:
    explicit Lock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace host
}  // namespace dos
