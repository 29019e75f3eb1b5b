// A directory held by an open descriptor, for the program's own state and
// for swundo's work directory: every name in it is reached relative to the
// descriptor, one component at a time (openat, mkdirat, renameat, unlinkat),
// and never through a symbolic link, so that no rename or link planted by
// another user can turn a name into another place. A name given here is one
// component: no "/", not "." or ".." and not empty (75 otherwise).
//
// Like the rest of the host layer, every failure raises a BasicError with
// the DOS error number of its errno value.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_files.h"

namespace dos::host {

// The running (effective) user.
uid_t running_user() noexcept;
// The bits of a new file's mode that the umask leaves (0666 less it).
mode_t new_file_mode() noexcept;

// Whether `name` may stand for one entry of a directory.
bool is_plain_name(std::string_view name);

class HeldDirectory {
public:
    HeldDirectory() = default;
    // Opens a directory by its path; its last component is never followed
    // when it is a link (raises with ELOOP as the reason, error 75).
    static HeldDirectory open(const std::string& path);
    // Opens a directory whose every component, from the root on, is a
    // directory and no link; raises 76 when one is missing, 75 when one is
    // a link or no directory.
    static HeldDirectory open_without_links(const std::string& path);

    bool held() const { return fd_.open(); }
    int fd() const { return fd_.get(); }
    // The path it was opened by, for words and logs.
    const std::string& path() const { return path_; }
    std::string path_of(std::string_view name) const;

    Status status() const;
    // The entry itself (a link as a link); nullopt when none.
    std::optional<Status> entry(std::string_view name, int* error = nullptr) const;

    // A directory in it, never through a link.
    HeldDirectory directory(std::string_view name) const;
    // The same, made (mode 0700) when missing.
    HeldDirectory make_directory(std::string_view name) const;

    // An ordinary file in it for reading (a link, a pipe or a device: 53).
    Descriptor read_file(std::string_view name) const;
    // A new file (it must not exist) for writing, with the mode given.
    Descriptor create_file(std::string_view name, mode_t mode = 0600) const;
    // An ordinary file for appending, every write at its end; made with
    // mode 0600 when missing.
    Descriptor append_file(std::string_view name) const;
    // An ordinary file for writing at its end through this descriptor alone
    // (the kernel's copy between files refuses an appending one); made with
    // mode 0600 when missing.
    Descriptor file_at_end(std::string_view name) const;

    // Renames an entry of this directory to a name of `to`, replacing what
    // that name held.
    void rename(std::string_view from, const HeldDirectory& to, std::string_view to_name) const;
    // The same, never replacing: 58 when the new name exists.
    void rename_no_replace(std::string_view from, const HeldDirectory& to, std::string_view to_name) const;
    // A second name here for a file given by path (not through a link);
    // false when the file system gives none there, 58 when the name exists.
    bool link_from(const std::string& file_path, std::string_view name) const;
    // Deletes an entry that is no directory (a link itself, not its target).
    void remove(std::string_view name) const;
    // Deletes an entry, a directory with all it holds; links inside are
    // removed as names and never followed. Nothing when it is missing.
    void remove_tree(std::string_view name) const;
    // The names of its entries but "." and "..", sorted.
    std::vector<std::string> names() const;

    // Forces its entries to the disk; a host that cannot is not an error.
    void sync() const noexcept;
    void set_mode(mode_t mode) const;

    // An exclusive flock on this open directory, shared by nothing opened
    // apart from it: true when had at once.
    bool try_lock() const;
    // Waits for it at most `wait`: false when not had.
    bool lock(std::chrono::milliseconds wait) const;
    void unlock() const noexcept;

private:
    HeldDirectory(Descriptor fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
    Descriptor fd_;
    std::string path_;
};

// Gives an open file an owner and group where the host allows (quietly).
void take_owner(int fd, uid_t owner, gid_t group) noexcept;

}  // namespace dos::host
