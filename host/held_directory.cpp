/*
 * Opens, lists, renames and removes entries relative to an open directory descriptor, so that a
 * held directory stays the same one even if its path is renamed or replaced meanwhile. Names given
 * to the methods pass through checked(), which admits a single path component only, and the opens
 * below a held directory refuse a link in that place. Failed system calls mostly become raised
 * errors through raise_errno(); entry(), link_from() and the lock methods report through their
 * results instead.
 */
#include "host/held_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "errors/error.h"

namespace dos::host {

namespace {

// errno is copied first, since the call that maps it could change it before it is passed on.
[[noreturn]] void raise_errno(bool on_directory = false) {
    const int e = errno;
    raise_host_error(error_for_errno(e, on_directory), e);
}

// The copy also supplies the terminating NUL that the system calls need and a string_view need not
// have.
std::string checked(std::string_view name) {
    if (!is_plain_name(name)) raise_error(err::path_file_access_error);
    return std::string(name);
}

// Opens an ordinary file at `dir` with `flags` (never through a link, never
// waiting on a pipe); anything else under the name raises 53.
Descriptor open_plain_file(int dir, const std::string& name, int flags, mode_t mode) {
    const int fd = ::openat(dir, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        if (errno == ELOOP) raise_error(err::file_not_found);
        raise_errno();
    }
    Descriptor held(fd);
    struct stat st {};
    // F_SETFL replaces the status flags, so this clears O_NONBLOCK again once the file is known to
    // be ordinary, and keeps O_APPEND where it was asked for.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, flags & O_APPEND) != 0)
        raise_error(err::file_not_found);
    return held;
}

}  // namespace

uid_t running_user() noexcept { return ::geteuid(); }

mode_t new_file_mode() noexcept {
    // The mask can only be read by setting it. It holds for the whole process, so a file another
    // thread creates between the two calls gets the strict 077. A mask of 022 gives 0644.
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return 0666 & ~mask;
}

// A slash or ".." would lead out of the directory, and a NUL would cut the name short in the
// system call.
bool is_plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

HeldDirectory HeldDirectory::open(const std::string& path) {
    // O_NOFOLLOW covers the last component only; links earlier in the path are followed.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) raise_errno(true);
    return HeldDirectory(Descriptor(fd), path);
}

// Walks down from the root one component at a time, so a link anywhere in the path is refused.
// "/a//b/./c" opens a, b and c; "/" skips the loop and yields the root.
HeldDirectory HeldDirectory::open_without_links(const std::string& path) {
    if (path.empty() || path[0] != '/') raise_error(err::path_not_found);
    int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) raise_errno(true);
    Descriptor at(fd);
    for (std::size_t from = 1; from < path.size();) {
        std::size_t end = path.find('/', from);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(from, end - from);
        from = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") raise_error(err::path_file_access_error);
        fd = ::openat(at.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            // With O_DIRECTORY a link may be reported as ENOTDIR rather than ELOOP, so both count
            // as a refusal.
            if (errno == ELOOP || errno == ENOTDIR) raise_error(err::path_file_access_error);
            raise_errno(true);
        }
        at = Descriptor(fd);
    }
    return HeldDirectory(std::move(at), path);
}

std::string HeldDirectory::path_of(std::string_view name) const {
    return path_ + (path_.ends_with('/') ? "" : "/") + std::string(name);
}

Status HeldDirectory::status() const { return open_status(fd_.get()); }

// A link is described itself, not its target. Any failure of the lookup gives nullopt, and only
// `error` tells a missing name from another cause; a name that is not plain still raises.
std::optional<Status> HeldDirectory::entry(std::string_view name, int* error) const {
    struct stat st {};
    if (::fstatat(fd_.get(), checked(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return status_from(st);
    if (error) *error = errno;
    return std::nullopt;
}

HeldDirectory HeldDirectory::directory(std::string_view name) const {
    const std::string n = checked(name);
    const int fd = ::openat(fd_.get(), n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP || errno == ENOTDIR) raise_error(err::path_file_access_error);
        raise_errno(true);
    }
    return HeldDirectory(Descriptor(fd), path_of(n));
}

HeldDirectory HeldDirectory::make_directory(std::string_view name) const {
    const std::string n = checked(name);
    // An existing name is accepted here and keeps its mode; directory() then refuses it if it is a
    // link or a file.
    if (::mkdirat(fd_.get(), n.c_str(), 0700) != 0 && errno != EEXIST) raise_errno(true);
    return directory(n);
}

Descriptor HeldDirectory::read_file(std::string_view name) const {
    return open_plain_file(fd_.get(), checked(name), O_RDONLY, 0);
}

Descriptor HeldDirectory::create_file(std::string_view name, mode_t mode) const {
    const int fd = ::openat(fd_.get(), checked(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) raise_errno();
    return Descriptor(fd);
}

Descriptor HeldDirectory::append_file(std::string_view name) const {
    return open_plain_file(fd_.get(), checked(name), O_WRONLY | O_APPEND | O_CREAT, 0600);
}

// The position is set to the end once, whereas append_file() has every write go to the end at that
// moment.
Descriptor HeldDirectory::file_at_end(std::string_view name) const {
    Descriptor fd = open_plain_file(fd_.get(), checked(name), O_WRONLY | O_CREAT, 0600);
    if (::lseek(fd.get(), 0, SEEK_END) < 0) raise_errno();
    return fd;
}

void HeldDirectory::rename(std::string_view from, const HeldDirectory& to, std::string_view to_name) const {
    if (::renameat(fd_.get(), checked(from).c_str(), to.fd(), checked(to_name).c_str()) != 0) raise_errno();
}

void HeldDirectory::rename_no_replace(std::string_view from, const HeldDirectory& to, std::string_view to_name) const {
    const std::string a = checked(from), b = checked(to_name);
    int rc = ::renameat2(fd_.get(), a.c_str(), to.fd(), b.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without the flag: a hard link refuses an existing
        // name the same way.
        rc = ::linkat(fd_.get(), a.c_str(), to.fd(), b.c_str(), 0);
        // Until this call the file has both names. Directories cannot be hard linked, so this way
        // serves files only.
        if (rc == 0) ::unlinkat(fd_.get(), a.c_str(), 0);
    }
    if (rc != 0) raise_error(errno == ENOTEMPTY ? err::file_already_exists : error_for_errno(errno));
}

// Raises only when the name is taken; any other failure, such as a file on another file system,
// returns false.
bool HeldDirectory::link_from(const std::string& file_path, std::string_view name) const {
    if (::linkat(AT_FDCWD, file_path.c_str(), fd_.get(), checked(name).c_str(), 0) == 0) return true;
    if (errno == EEXIST) raise_errno();
    return false;
}

void HeldDirectory::remove(std::string_view name) const {
    if (::unlinkat(fd_.get(), checked(name).c_str(), 0) != 0) raise_errno();
}

void HeldDirectory::remove_tree(std::string_view name) const {
    const std::optional<Status> st = entry(name);
    if (!st) return;
    if (st->kind != Kind::directory) {
        remove(name);
        return;
    }
    {
        const HeldDirectory inside = directory(name);
        // names() has read the whole list before the first removal, so deleting does not disturb
        // the reading.
        for (const std::string& n : inside.names()) inside.remove_tree(n);
    }
    if (::unlinkat(fd_.get(), checked(name).c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) raise_errno(true);
}

std::vector<std::string> HeldDirectory::names() const {
    // A new open has its own read position; a duplicate of the descriptor would share it, and a
    // second listing would start where the first ended.
    const int copy = ::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0) raise_errno(true);
    DIR* d = ::fdopendir(copy);
    if (!d) {
        ::close(copy);
        raise_errno(true);
    }
    // The stream now owns `copy`, and closedir closes it.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(d, &::closedir);
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view n(e->d_name);
        if (n != "." && n != "..") names.emplace_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void HeldDirectory::sync() const noexcept { ::fsync(fd_.get()); }

void HeldDirectory::set_mode(mode_t mode) const {
    if (::fchmod(fd_.get(), mode) != 0) raise_errno(true);
}

// The lock belongs to this open of the directory, so another open of it conflicts even within the
// same process.
bool HeldDirectory::try_lock() const { return ::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0; }

bool HeldDirectory::lock(std::chrono::milliseconds wait) const {
    return Lock::on_descriptor(fd_.get(), wait, [] {});
}

void HeldDirectory::unlock() const noexcept { ::flock(fd_.get(), LOCK_UN); }

void take_owner(int fd, uid_t owner, gid_t group) noexcept {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || (st.st_uid == owner && st.st_gid == group)) return;
    // Giving a file to another user usually needs privilege, so the group alone is tried next; an
    // owner of -1 leaves the owner unchanged.
    if (::fchown(fd, owner, group) == 0 || ::fchown(fd, static_cast<uid_t>(-1), group) == 0) return;
    // Neither could be given: the file stays its creator's, as made.
}

}  // namespace dos::host
