/*
 * Wraps POSIX file calls so that a failure reaches the caller as a DOS error number: the errno
 * value is translated for a name, a read or a write, and raised together with the errno itself.
 * Status queries share one path, from a stat call through status_or_error to status_from, and
 * return nullopt instead of raising when a name cannot be looked up. A NewFile runs in a fixed
 * order: a hidden file is created, written through its descriptor, given its final mode, closed
 * and renamed, and discard() undoes it at any earlier point. Descriptor, NewFile and Lock each own
 * a descriptor and mark a given-up one with -1.
 */
#include "host/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <utility>

#include "errors/error.h"
#include "host/held_directory.h"

namespace dos {

// The flag matters for ENOENT alone: a missing "/news/a" gives 53 as a file but 76 when the name
// was to be used as a directory. Values not listed, such as ELOOP or EISDIR, end at 75.
int error_for_errno(int errno_value, bool on_directory) {
    switch (errno_value) {
        case ENOENT: return on_directory ? err::path_not_found : err::file_not_found;
        // A component used as a directory is not one: always a path that
        // does not exist.
        case ENOTDIR: return err::path_not_found;
        case EACCES:
        case EPERM:
        case EROFS: return err::path_file_access_error;
        case ENOSPC:
        case EDQUOT: return err::disk_full;
        case EMFILE:
        case ENFILE: return err::too_many_files;
        case EEXIST: return err::file_already_exists;
        case EXDEV: return err::rename_across_disks;
        case EIO: return err::device_io_error;
        default: return err::path_file_access_error;
    }
}

namespace host {

int error_for_read_errno(int errno_value) {
    return errno_value == EIO ? err::device_io_error : err::disk_media_error;
}

int error_for_write_errno(int errno_value) {
    switch (errno_value) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return err::disk_full;
        case EIO: return err::device_io_error;
        default: return err::path_file_access_error;
    }
}

namespace {

// Kind::link can only come from a status taken without following links; after stat or fstat on an
// ordinarily opened file the mode is that of the target.
Kind kind_of_mode(mode_t mode) {
    if (S_ISREG(mode)) return Kind::file;
    if (S_ISDIR(mode)) return Kind::directory;
    if (S_ISLNK(mode)) return Kind::link;
    return Kind::other;
}

}  // namespace

Status status_from(const struct stat& st) {
    Status s;
    s.kind = kind_of_mode(st.st_mode);
    s.size = st.st_size;
    // 07777 keeps the set-id and sticky bits beside the nine access bits and drops the file type,
    // which is already in kind.
    s.mode = st.st_mode & 07777;
    s.owner = st.st_uid;
    s.group = st.st_gid;
    s.links = st.st_nlink;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.modified = st.st_mtime;
    // The seconds are widened to 64 bits before the multiplication, so that it cannot overflow
    // where time_t is narrower. A time of 2 s and 5 ns becomes 2000000005.
    s.modified_ns = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.changed_ns = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

std::string path_in(const std::string& dir, std::string_view name) {
    std::string path = dir;
    // The separator is added only where it is missing: "/news" and "a" give "/news/a", "/" and "a"
    // give "/a".
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

namespace {

// Lets a DirHandle close the directory on every way out, also when a visitor or a failed
// allocation raises in the middle of a listing.
struct CloseDir {
    void operator()(DIR* d) const { closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, CloseDir>;

DirHandle open_directory(const std::string& dir) {
    DirHandle d(opendir(dir.c_str()));
    if (!d) raise_host_error(error_for_errno(errno, true), errno);
    return d;
}

// The hidden name a new output is written under: a leading "." keeps it out
// of every listing and pattern; the process number and a count keep two
// writers, or a leftover of an ended run, apart.
std::string temporary_name(const std::string& final_path, long process_id, unsigned attempt) {
    // One counter for the whole process, atomic so that threads making files at once draw
    // different numbers. It advances with every name built, retries included.
    static std::atomic<unsigned> serial{0};
    const std::string dir = directory_of(final_path);
    const std::size_t slash = final_path.find_last_of('/');
    std::string leaf = slash == std::string::npos ? final_path : final_path.substr(slash + 1);
    // Leaves room for the additions: one dot, 200 bytes and a suffix of at most 44 bytes make 245,
    // under the usual limit of 255 bytes for a name. Cutting long names cannot make two of them
    // clash, since the suffix still differs.
    if (leaf.size() > 200) leaf.resize(200);
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%ld-%u-%u~", process_id, serial++, attempt);
    // For "/news/a.khf", process 42, serial 7 and first attempt this gives "/news/.a.khf.42-7-0~".
    // Staying in the same directory is what lets the later rename work without crossing file
    // systems.
    return path_in(dir, "." + leaf + suffix);
}

// Gives the new file the permission bits and, where the host allows, the
// owner and group of the ordinary file it is about to replace; false when
// there is none to lend them.
bool take_attributes_of(int fd, const std::string& replaced_path) {
    const std::optional<Status> old = entry_status(replaced_path);
    if (!old) return false;
    if (old->kind == Kind::link) {
        // The link is replaced, its target left alone; the new file keeps the
        // access bits of the file the link led to, so that private messages
        // stay private. Owner and set-id bits are not taken from elsewhere.
        const std::optional<Status> target = target_status(replaced_path);
        // A link that leads nowhere or to something other than an ordinary file lends nothing; on
        // false, give_final_mode falls back to the umask's mode.
        if (!target || target->kind != Kind::file) return false;
        (void)::fchmod(fd, target->mode & 0777);
        return true;
    }
    if (old->kind != Kind::file) return false;
    const Status now = open_status(fd);
    // Ownership first: a change of owner may clear set-id bits. An owner or
    // a group that could not be given back takes its set-id bit with it, so
    // that the new file never runs as someone it does not belong to.
    mode_t mode = old->mode;
    // When both already match, no fchown is made, and the set-id bits of the old mode are kept.
    if (now.owner != old->owner || now.group != old->group) {
        if (::fchown(fd, old->owner, old->group) != 0) {
            // With an old mode of 06755 and a foreign owner, a refused fchown first reduces the
            // mode to 02755; if the group alone is refused too, 0755 is left.
            mode &= ~static_cast<mode_t>(S_ISUID);
            // The owner value -1 means "leave unchanged", so the group is tried alone: an ordinary
            // user may often give a file to another of their own groups although not to another
            // owner.
            if (::fchown(fd, static_cast<uid_t>(-1), old->group) != 0) mode &= ~static_cast<mode_t>(S_ISGID);
        }
    }
    (void)::fchmod(fd, mode);
    return true;
}

}  // namespace

void sync_file(int fd) {
    // EINVAL and EROFS say that this kind of file or file system has nothing to flush; other
    // failures may mean lost data and are raised.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) raise_host_error(error_for_write_errno(errno), errno);
}

namespace {
// The status a stat call (`rc`, `st`) gave, or nullopt with its errno.
std::optional<Status> status_or_error(int rc, const struct stat& st, int* error) {
    if (rc == 0) return status_from(st);
    // errno is still that of the stat call, because the callers do nothing between that call and
    // this one. Keep it so, or the caller gets a wrong reason.
    if (error) *error = errno;
    return std::nullopt;
}
}  // namespace

std::optional<Status> entry_status(const std::string& path, int* error) {
    struct stat st {};
    const int rc = ::lstat(path.c_str(), &st);
    return status_or_error(rc, st, error);
}

std::optional<Status> target_status(const std::string& path, int* error) {
    struct stat st {};
    const int rc = ::stat(path.c_str(), &st);
    return status_or_error(rc, st, error);
}

Status open_status(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) raise_error(err::device_io_error);
    return status_from(st);
}

std::vector<DirectoryEntry> read_directory(const std::string& dir) {
    DirHandle d = open_directory(dir);
    std::vector<DirectoryEntry> entries;
    while (const dirent* e = readdir(d.get())) {
        std::string_view name(e->d_name);
        if (name == "." || name == "..") continue;
        Kind kind;
        // The type given by readdir saves a stat call for ordinary files and directories; only
        // links and entries of unknown type are looked up by path.
        bool link = e->d_type == DT_LNK;
        switch (e->d_type) {
            case DT_REG: kind = Kind::file; break;
            case DT_DIR: kind = Kind::directory; break;
            case DT_LNK:
            case DT_UNKNOWN: {
                const std::string path = path_in(dir, name);
                // Some file systems do not fill in d_type. The entry itself must then be asked
                // first, since target_status below follows links and would hide that it is one.
                if (e->d_type == DT_UNKNOWN) {
                    const auto itself = entry_status(path);
                    link = itself && itself->kind == Kind::link;
                }
                const auto st = target_status(path);
                // A link leading nowhere, or an entry deleted since it was read, is still listed,
                // with Kind::other.
                kind = st ? st->kind : Kind::other;
                break;
            }
            default: kind = Kind::other; break;
        }
        entries.push_back({std::string(name), kind, link});
    }
    // readdir promises no order, so the sort makes listings repeatable. The comparison is by
    // bytes: "B" comes before "a".
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
    return entries;
}

std::vector<std::string> entry_names(const std::string& dir) {
    DirHandle d = open_directory(dir);
    std::vector<std::string> names;
    while (const dirent* e = readdir(d.get())) {
        std::string_view name(e->d_name);
        if (name != "." && name != "..") names.emplace_back(name);
    }
    return names;
}

void visit_entry_names(const std::string& dir, const std::function<void(std::string_view name)>& visit) {
    DirHandle d = open_directory(dir);
    while (const dirent* e = readdir(d.get())) {
        std::string_view name(e->d_name);
        // The view points into the buffer of readdir, which the next turn may overwrite; a visitor
        // that wants to keep the name must copy it.
        if (name != "." && name != "..") visit(name);
    }
}

int open_for_reading(const std::string& path) {
    // Without O_NONBLOCK the open itself would wait on a named pipe until a writer came, before
    // the type could be checked below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        if (e == EACCES || e == EPERM) raise_host_error(err::path_file_access_error, e);
        if (e == EMFILE || e == ENFILE) raise_host_error(err::too_many_files, e);
        raise_host_error(err::file_not_found, e);
    }
    struct stat st;
    // The type is checked on the descriptor, not on the path, so the file tested is the file read.
    // Setting the flags to 0 then removes O_NONBLOCK; the access mode is not affected by F_SETFL.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
        ::close(fd);
        raise_error(err::file_not_found);
    }
    // Files are read from start to end: the kernel may read ahead further.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

void close_quietly(int fd) {
    if (fd >= 0) ::close(fd);
}

// One successful read may return fewer than n bytes before the end of the file; only 0 means the
// end, so a caller wanting all n has to loop.
std::size_t read_some(int fd, char* buffer, std::size_t n) {
    ssize_t got;
    do {
        got = ::read(fd, buffer, n);
    } while (got < 0 && errno == EINTR);
    if (got < 0) raise_host_error(error_for_read_errno(errno), errno);
    return static_cast<std::size_t>(got);
}

void write_all(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            raise_host_error(error_for_write_errno(errno), errno);
        }
        // The kernel may take only part: of 10000 bytes with 4096 written, the next turn starts
        // 4096 bytes further with 5904 left.
        data += w;
        n -= static_cast<std::size_t>(w);
    }
}

void start_write_back(int fd, std::int64_t from, std::int64_t n) noexcept {
#ifdef SYNC_FILE_RANGE_WRITE
    ::sync_file_range(fd, from, n, SYNC_FILE_RANGE_WRITE);
#else
    (void)fd;
    (void)from;
    (void)n;
#endif
}

// ---------------------------------------------------------------- descriptors

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    // Moving an object onto itself would otherwise close the descriptor and then keep its dead
    // number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

Descriptor::~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
}

// Hands the number to the caller and leaves -1, so the destructor no longer closes it; the caller
// must.
int Descriptor::release() noexcept { return std::exchange(fd_, -1); }

void Descriptor::close() {
    // The number is released before the result is known. Even after a failing close the destructor
    // must not close it again, as it may by then belong to another file. Closing an empty
    // Descriptor does nothing.
    if (fd_ >= 0 && ::close(release()) != 0) raise_host_error(error_for_write_errno(errno), errno);
}

namespace {
Descriptor opened(const std::string& path, int flags, mode_t mode = 0) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0) raise_host_error(error_for_errno(errno), errno);
    return Descriptor(fd);
}
}  // namespace

Descriptor open_read_only(const std::string& path) { return opened(path, O_RDONLY); }

// Reads without moving the descriptor's file offset, so it does not disturb other reads that go by
// that offset.
std::size_t read_some_at(int fd, char* buffer, std::size_t n, std::int64_t at) {
    ssize_t got;
    do {
        got = ::pread(fd, buffer, n, at);
    } while (got < 0 && errno == EINTR);
    if (got < 0) raise_host_error(error_for_read_errno(errno), errno);
    return static_cast<std::size_t>(got);
}

std::size_t copy_in_kernel(int in, std::int64_t at, int out, std::size_t n) noexcept {
    for (;;) {
        // Set afresh for each try, because the kernel advances it. The input's own offset stays
        // put, while the null pointer for the output makes the kernel write at, and advance, the
        // offset of out.
        loff_t from = at;
        const ssize_t copied = ::copy_file_range(in, &from, out, nullptr, n, 0);
        if (copied < 0 && errno == EINTR) continue;
        // The count may be less than n. A 0 stands for the end of the input as well as for a
        // refusal, so a caller has to tell these apart by other means.
        return copied > 0 ? static_cast<std::size_t>(copied) : 0;
    }
}

void set_mode(int fd, mode_t mode) {
    if (::fchmod(fd, mode) != 0) raise_host_error(error_for_errno(errno), errno);
}

// ---------------------------------------------------------------- new files

long process_id() noexcept { return static_cast<long>(::getpid()); }

NewFile::NewFile(int fd, std::string temp_path, std::string final_path, bool replaces_nothing)
    : fd_(fd),
      replaces_nothing_(replaces_nothing),
      temp_path_(std::move(temp_path)),
      final_path_(std::move(final_path)) {}

NewFile::NewFile(NewFile&& other) noexcept
    : fd_(other.fd_),
      replaces_nothing_(other.replaces_nothing_),
      temp_path_(std::move(other.temp_path_)),
      final_path_(std::move(other.final_path_)),
      nowhere_(other.nowhere_),
      private_(other.private_) {
    other.fd_ = -1;
}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
    if (this != &other) {
        // A file still unfinished in the object assigned to is closed and deleted first, or its
        // hidden name would be left behind.
        discard();
        fd_ = other.fd_;
        replaces_nothing_ = other.replaces_nothing_;
        temp_path_ = std::move(other.temp_path_);
        final_path_ = std::move(other.final_path_);
        nowhere_ = other.nowhere_;
        private_ = other.private_;
        other.fd_ = -1;
    }
    return *this;
}

NewFile::~NewFile() { discard(); }

NewFile NewFile::create(const std::string& final_path) {
    // With replaces_nothing false, the final name is looked up when the file gets its mode.
    return create(final_path, NewFileHints{process_id(), false});
}

NewFile NewFile::create(const std::string& final_path, const NewFileHints& hints) {
    for (unsigned attempt = 0;; ++attempt) {
        std::string temp = temporary_name(final_path, hints.process_id, attempt);
        // O_EXCL with O_NOFOLLOW: a name that exists in any form, a link
        // included, is never opened; another one is tried.
        // Private until it takes its name (give_final_mode).
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) return NewFile(fd, std::move(temp), final_path, hints.replaces_nothing);
        const int e = errno;
        // Only a taken name is worth another try. Attempts 0 to 100 are made, 101 names in all;
        // after that EEXIST falls through to the access error below.
        if (e == EEXIST && attempt < 100) continue;
        if (e == ENOENT || e == ENOTDIR) raise_host_error(err::path_not_found, e);
        if (e == EMFILE || e == ENFILE || e == ENOSPC) raise_host_error(err::too_many_files, e);
        raise_host_error(err::path_file_access_error, e);
    }
}

NewFile NewFile::nowhere(const std::string& final_path) {
    const std::size_t slash = final_path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : final_path.substr(0, slash);
    const std::optional<Status> st = entry_status(dir);
    if (!st || st->kind != Kind::directory) raise_error(err::path_not_found);
    // A new entry needs both write and search permission on the directory, tested for the
    // effective user, whose rights an actual create would use.
    if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) raise_error(err::path_file_access_error);
    const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd < 0) raise_error(err::too_many_files);
    // The empty hidden path tells discard() that there is no name to delete, and nowhere_ makes
    // commit() stop after closing.
    NewFile file(fd, "", final_path, false);
    file.nowhere_ = true;
    return file;
}

void NewFile::commit(Durability durability) {
    // A file already committed, discarded or moved from has no descriptor, so committing it again
    // does nothing.
    if (fd_ < 0) return;
    if (nowhere_) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    try {
        // The data are flushed before the rename. In the other order a power cut could leave the
        // final name on a file whose contents never reached the disk.
        if (durability != Durability::scratch) sync_file(fd_);
        give_final_mode();
        if (::close(fd_) != 0) {
            // Marked as closed before raising, since discard() in the handler below would
            // otherwise close the same number a second time.
            fd_ = -1;
            raise_host_error(error_for_write_errno(errno), errno);
        }
        fd_ = -1;
        if (::rename(temp_path_.c_str(), final_path_.c_str()) != 0) raise_host_error(error_for_errno(errno), errno);
    } catch (const BasicError&) {
        discard();
        throw;
    }
    // The hidden name is gone after the rename. With the path cleared, the destructor has nothing
    // left to delete.
    temp_path_.clear();
    // The rename is itself a change to the directory, so it is flushed last. A failure here is not
    // reported; the new file is in place by then.
    if (durability == Durability::synced) sync_directory(directory_of(final_path_));
}

void NewFile::give_final_mode() {
    if (private_) return;
    // The order of the tests matters: the hint spares the lookup of the final name. When nothing
    // lends its attributes the umask decides, so 022 gives 0644.
    if (!replaces_nothing_ && take_attributes_of(fd_, final_path_)) return;
    (void)::fchmod(fd_, new_file_mode());
}

NewFile::Unplaced NewFile::close_unplaced() {
    give_final_mode();
    const int rc = ::close(fd_);
    // errno is saved at once, because discard() makes further calls that may change it.
    const int e = errno;
    fd_ = -1;
    if (rc != 0) {
        discard();
        raise_host_error(error_for_write_errno(e), e);
    }
    Unplaced unplaced{std::move(temp_path_), std::move(final_path_)};
    // A moved-from string has no guaranteed content. Unless it is cleared, the destructor could
    // delete the hidden file that the caller now has to place.
    temp_path_.clear();
    return unplaced;
}

// May be called repeatedly: the first call leaves -1 and an empty path, and the next finds nothing
// to do. The destructor, move assignment and the failure paths of commit() and close_unplaced()
// all rely on it.
void NewFile::discard() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
    temp_path_.clear();
}

// ---------------------------------------------------------------- names

void replace(const std::string& from_path, const std::string& to_path, Durability durability) {
    // The file moved in is opened as itself (never through a link) to take
    // on the attributes of the one it replaces.
    const int fd = ::open(from_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) raise_host_error(error_for_errno(errno), errno);
    // The result is not needed: when nothing lends its attributes, the moved file simply keeps its
    // own. This comes before the rename because afterwards the old file is no longer under that
    // name.
    take_attributes_of(fd, to_path);
    ::close(fd);
    if (::rename(from_path.c_str(), to_path.c_str()) != 0) raise_host_error(error_for_errno(errno), errno);
    if (durability == Durability::synced) sync_directory(directory_of(to_path));
}

void rename_no_replace(const std::string& from_path, const std::string& to_path) {
    // No replacing, also when the new name appears after a caller's check.
    int rc = ::renameat2(AT_FDCWD, from_path.c_str(), AT_FDCWD, to_path.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without the flag: a hard link refuses an existing
        // name the same way.
        rc = ::link(from_path.c_str(), to_path.c_str());
        // The file has both names for a moment between the two calls, so an interruption there
        // leaves an extra name rather than no file.
        if (rc == 0) ::unlink(from_path.c_str());
        else if (errno == EPERM || errno == EOPNOTSUPP) rc = ::rename(from_path.c_str(), to_path.c_str());
    }
    if (rc != 0) {
        const int e = errno;
        // ENOTEMPTY tells of a directory with entries under the new name. That is a name in use,
        // so it gets 58 and not the 75 that error_for_errno would choose.
        raise_host_error(e == ENOTEMPTY ? err::file_already_exists : error_for_errno(e), e);
    }
}

void make_directory(const std::string& path, mode_t mode) {
    // The mode counts only for a directory made here, less the umask; an existing one keeps its
    // own.
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) raise_host_error(error_for_errno(errno), errno);
}

void remove(const std::string& path) {
    if (::unlink(path.c_str()) != 0) raise_host_error(error_for_errno(errno), errno);
}

void remove_quietly(const std::string& path) noexcept {
    if (!path.empty()) ::unlink(path.c_str());
}

void sync_directory(const std::string& dir) noexcept {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::string directory_of(const std::string& path) {
    // The cut is purely textual and asks nothing of the disk: "a/b/" gives "a/b", since the last
    // slash decides.
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// AT_EACCESS makes the check use the effective user, where a plain access check would use the real
// one.
bool may_write(const std::string& path) { return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0; }

bool may_execute(const std::string& path) {
    const std::optional<Status> st = target_status(path);
    // The kind is tested too, because on a directory the same permission bit means searching it
    // and not running it.
    return st && st->kind == Kind::file && ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

void check_may_replace(const std::string& path) {
    const std::optional<Status> st = entry_status(path);
    // A name that cannot be looked up passes as well; the later attempt to create the file then
    // reports the reason.
    if (!st || st->kind == Kind::link) return;
    // The reason the host would give for writing there.
    if (st->kind == Kind::directory) raise_host_error(err::path_file_access_error, EISDIR);
    if (st->kind != Kind::file) raise_host_error(err::path_file_access_error, EINVAL);
    // The write bit is tested apart from the access check, which a privileged user passes even for
    // a file of mode 0444. Such a file still counts as read-only here.
    if (!(st->mode & 0200) || !may_write(path)) raise_host_error(err::path_file_access_error, EACCES);
}

void check_enterable(const std::string& dir) {
    if (::faccessat(AT_FDCWD, dir.c_str(), X_OK, AT_EACCESS) != 0) raise_host_error(error_for_errno(errno, true), errno);
}

void change_working_directory(const std::string& dir) {
    if (::chdir(dir.c_str()) != 0) raise_host_error(error_for_errno(errno, true), errno);
}

std::string working_directory() {
    // Given a null buffer, getcwd allocates one of the needed length with malloc, hence the free
    // as deleter.
    std::unique_ptr<char, decltype(&std::free)> buf(getcwd(nullptr, 0), &std::free);
    return buf ? std::string(buf.get()) : std::string("/");
}

std::string real_path(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : path;
}

std::optional<ResolvedPath> resolved_path(const std::string& path) {
    // The host names an open file by its path: one walk of the path, where
    // resolving it component by component costs a call for each.
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // Takes over the descriptor so that each return below closes it. It must outlive the readlink,
    // which asks for the name of this very descriptor.
    const Descriptor held(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    // The identity comes from the open descriptor and is kept whichever way the path is found
    // below.
    ResolvedPath resolved{"", st.st_dev, st.st_ino};
    char named[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), named, sizeof named);
    // A result that fills the buffer may have been cut short and is not used. The leading slash
    // rules out names that are no absolute path, such as those the kernel gives to pipes.
    if (n > 0 && n < static_cast<ssize_t>(sizeof named) && named[0] == '/') {
        // readlink writes no ending zero byte, so the length has to be passed.
        resolved.path.assign(named, static_cast<std::size_t>(n));
        return resolved;
    }
    // No such names here (no /proc): the path resolved piece by piece.
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    if (!real) return std::nullopt;
    resolved.path = real.get();
    return resolved;
}

// ---------------------------------------------------------------- locks

bool Lock::on_descriptor(int fd, std::chrono::milliseconds wait, const Waiting& between_tries) {
    using clock = std::chrono::steady_clock;
    // Counted on a steady clock, so that setting the system time neither shortens nor prolongs the
    // wait.
    const auto give_up = clock::now() + wait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        // Only a lock held elsewhere or a signal is worth another try; any other failure returns
        // false at once, without using up the wait.
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        // Tested after a try, so a wait of 0 still makes one attempt. With 25 ms and quick tries,
        // attempts fall at about 0, 10, 20 and 30 ms, and the last one gives up.
        if (clock::now() >= give_up) return false;
        if (between_tries) between_tries();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::optional<Lock> Lock::on_path(const std::string& path, std::chrono::milliseconds wait,
                                  const Waiting& between_tries) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) raise_host_error(error_for_errno(errno, true), errno);
    // Owned before the waiting begins: giving up, or an exception from between_tries, then closes
    // the descriptor.
    Lock lock(fd);
    if (!on_descriptor(fd, wait, between_tries)) return std::nullopt;
    return lock;
}

Lock& Lock::operator=(Lock&& other) noexcept {
    if (this != &other) {
        // The lock held so far ends before the other is taken over, as its descriptor is closed
        // here.
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

Lock::~Lock() {
    // There is no explicit unlock: closing the last descriptor of the open file ends the flock. A
    // duplicate of the descriptor would keep it held.
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace host
}  // namespace dos
