#include "conventions/state_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "conventions/error.h"
#include "conventions/host_files.h"

namespace conv {

namespace {

[[noreturn]] void raise_errno() { raise_error(error_for_errno(errno)); }

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {
        if (fd_ < 0) raise_errno();
    }
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    // Closes and raises the error of a failing close.
    void close() {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) raise_errno();
    }

private:
    int fd_;
};

void write_all(int fd, std::string_view bytes) { host::write_all(fd, bytes.data(), bytes.size()); }

// Copies what is left to read of `in` to `out`; a failing read raises
// UnreadableFile.
void copy_all(int in, int out) {
    char buffer[1 << 16];
    for (;;) {
        std::size_t n = 0;
        try {
            n = host::read_some(in, buffer, sizeof buffer);
        } catch (const BasicError& e) {
            throw UnreadableFile{e};
        }
        if (n == 0) return;
        write_all(out, std::string_view(buffer, n));
    }
}

// Copies `in` to `out` with `inserted` placed at the end of its text: in
// front of its first Ctrl-Z, where a text file's data end, or at its end when
// it holds none. What follows the Ctrl-Z is copied unchanged after it.
void copy_inserting_before_ctrl_z(int in, int out, std::string_view inserted) {
    char buffer[1 << 16];
    bool placed = false;
    while (const std::size_t n = host::read_some(in, buffer, sizeof buffer)) {
        const std::string_view chunk(buffer, n);
        const std::size_t ctrl_z = placed ? std::string_view::npos : chunk.find('\x1a');
        if (ctrl_z == std::string_view::npos) {
            write_all(out, chunk);
            continue;
        }
        write_all(out, chunk.substr(0, ctrl_z));
        write_all(out, inserted);
        write_all(out, chunk.substr(ctrl_z));
        placed = true;
    }
    if (!placed) write_all(out, inserted);
}

std::string parent_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Copies every byte of `from` to a new file `to`, which takes the
// permission bits of `from` once complete, and flushes it. UnreadableFile
// when `from` cannot be opened or read.
void copy_new(const std::string& from, const std::string& to) {
    const int from_fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (from_fd < 0) throw UnreadableFile{{error_for_errno(errno)}};
    Fd in(from_fd);
    const mode_t mode = host::open_status(in.get()).mode & 0777;
    Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    try {
        copy_all(in.get(), out.get());
        if (::fsync(out.get()) != 0) raise_errno();
        if (::fchmod(out.get(), mode) != 0) raise_errno();
        out.close();
    } catch (const BasicError&) {
        ::unlink(to.c_str());
        throw;
    }
}

}  // namespace

void make_private_directories(const std::string& path) {
    if (path.empty() || is_directory(path)) return;
    const std::string parent = parent_of(path);
    if (parent != path) make_private_directories(parent);
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) raise_errno();
}

void append_to_file(const std::string& path, std::string_view text) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    write_all(fd.get(), text);
    fd.close();
}

AppendedFile::~AppendedFile() {
    if (fd_ >= 0) ::close(fd_);
}

int AppendedFile::descriptor() {
    if (fd_ >= 0) return fd_;
    // Without O_APPEND, which the kernel's copy between files refuses; only
    // this descriptor writes the file, so its offset stays at the end.
    Fd fd(::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (::lseek(fd.get(), 0, SEEK_END) < 0) raise_errno();
    fd_ = fd.release();
    return fd_;
}

void AppendedFile::append(std::string_view bytes) { write_all(descriptor(), bytes); }

void AppendedFile::close() {
    if (fd_ < 0) return;
    Fd(std::exchange(fd_, -1)).close();
}

std::optional<std::string> read_whole_file(const std::string& path) {
    const int raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (raw < 0 && errno == ENOENT) return std::nullopt;
    Fd fd(raw);
    std::string text;
    char buffer[1 << 16];
    while (const std::size_t n = host::read_some(fd.get(), buffer, sizeof buffer)) text.append(buffer, n);
    return text;
}

void replace_file_text(const std::string& path, std::string_view text) {
    host::NewFile out = host::NewFile::create(path);
    write_all(out.fd(), text);
    out.commit(host::Durability::synced);
}

std::vector<std::string> directory_names(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

void remove_tree(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        for (const std::string& name : directory_names(path)) remove_tree(path + "/" + name);
        if (::rmdir(path.c_str()) != 0) raise_errno();
    } else if (::unlink(path.c_str()) != 0) {
        raise_errno();
    }
}

bool path_exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool is_directory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::int64_t size_of_file(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) raise_errno();
    return static_cast<std::int64_t>(st.st_size);
}

std::time_t modified_time(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) raise_errno();
    return st.st_mtime;
}

void keep_copy(const std::string& from, const std::string& to) {
    if (::link(from.c_str(), to.c_str()) == 0) return;
    if (errno == EEXIST) raise_errno();
    copy_new(from, to);
}

HeldFile::HeldFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) raise_errno();
}

HeldFile::~HeldFile() { ::close(fd_); }

namespace {

// Reads up to `length` bytes at `at` (fewer at the file's end).
std::string_view read_stretch(int fd, std::int64_t at, std::int64_t length, std::string& buffer) {
    buffer.resize(static_cast<std::size_t>(length));
    std::size_t got = 0;
    while (got < buffer.size()) {
        const ssize_t n = ::pread(fd, buffer.data() + got, buffer.size() - got, at + static_cast<std::int64_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) raise_errno();
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return std::string_view(buffer.data(), got);
}

// Copies [at, end) of `in` to the end of `out`: in the kernel where it can,
// else through a buffer.
void copy_range(int in, std::int64_t at, std::int64_t end, int out) {
    while (at < end) {
        loff_t from = at;
        const ssize_t n = ::copy_file_range(in, &from, out, nullptr, static_cast<std::size_t>(end - at), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        at += n;
    }
    std::string buffer;
    while (at < end) {
        const std::string_view got = read_stretch(in, at, std::min<std::int64_t>(end - at, 1 << 16), buffer);
        if (got.empty()) break;
        write_all(out, got);
        at += static_cast<std::int64_t>(got.size());
    }
}

}  // namespace

void HeldFile::append_ranges_to(const std::vector<ByteRange>& ranges, AppendedFile& to) const {
    // Ranges that lie close together are read with one read of the stretch
    // that holds them, the bytes between included, and written in large
    // blocks: a call per range costs more than the bytes between. A range
    // larger than a stretch is copied on its own, in the kernel where it can.
    constexpr std::int64_t stretch_limit = std::int64_t(1) << 20;
    constexpr std::int64_t gap_limit = std::int64_t(64) << 10;
    const int out = to.descriptor();
    std::string stretch_buffer;
    std::string pending;
    const auto write_pending = [&] {
        write_all(out, pending);
        pending.clear();
    };
    for (std::size_t i = 0; i < ranges.size();) {
        const std::int64_t first = ranges[i].first;
        std::size_t j = i + 1;
        while (j < ranges.size() && ranges[j].first >= ranges[j - 1].end &&
               ranges[j].first - ranges[j - 1].end <= gap_limit && ranges[j].end - first <= stretch_limit)
            ++j;
        const std::int64_t end = ranges[j - 1].end;
        if (end - first > stretch_limit) {
            write_pending();
            copy_range(fd_, first, end, out);
        } else {
            const std::string_view stretch = read_stretch(fd_, first, end - first, stretch_buffer);
            for (std::size_t k = i; k < j; ++k) {
                const auto from = static_cast<std::size_t>(ranges[k].first - first);
                if (from >= stretch.size()) break;
                pending.append(stretch.substr(from, static_cast<std::size_t>(ranges[k].end - ranges[k].first)));
            }
            if (static_cast<std::int64_t>(pending.size()) >= stretch_limit) write_pending();
        }
        i = j;
    }
    write_pending();
}

std::string read_file_range(const std::string& path, std::int64_t offset, std::int64_t length) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::string bytes;
    bytes.resize(read_stretch(fd.get(), offset, std::max<std::int64_t>(length, 0), bytes).size());
    return bytes;
}

void take_back(const std::string& from, const std::string& to) {
    try {
        host::rename_no_replace(from, to);
        return;
    } catch (const BasicError& e) {
        if (e.number != err::rename_across_disks) throw;
    }
    copy_new(from, to);
    ::unlink(from.c_str());
}

void rename_file(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) raise_errno();
}

void append_by_replacement(const std::string& path, std::string_view bytes) {
    if (!path_exists(path)) {
        Fd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        write_all(out.get(), bytes);
        if (::fsync(out.get()) != 0) raise_errno();
        out.close();
        host::sync_directory(host::directory_of(path));
        return;
    }
    // Writers that lock the group file wait until the new text is in place.
    std::optional<host::Lock> lock = host::Lock::on_path(path, std::chrono::seconds(10), [] {});
    if (!lock) raise_error(err::permission_denied);
    host::check_may_replace(path);
    Fd in(host::open_for_reading(path));
    host::NewFile out = host::NewFile::create(path);
    copy_inserting_before_ctrl_z(in.get(), out.fd(), bytes);
    out.commit(host::Durability::synced);
}


}  // namespace conv
