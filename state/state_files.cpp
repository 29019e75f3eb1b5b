#include "state/state_files.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "dos/error.h"
#include "host/host_files.h"

namespace dos {

namespace {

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

// Copies every byte of `from` to a new file `to`, which takes the
// permission bits of `from` once complete, and flushes it. UnreadableFile
// when `from` cannot be opened or read.
void copy_new(const std::string& from, const std::string& to) {
    host::Descriptor in;
    try {
        in = host::open_read_only(from);
    } catch (const BasicError& e) {
        throw UnreadableFile{e};
    }
    const mode_t mode = host::open_status(in.get()).mode & 0777;
    host::Descriptor out = host::create_exclusive(to, 0600);
    try {
        copy_all(in.get(), out.get());
        host::sync_file(out.get());
        host::set_mode(out.get(), mode);
        out.close();
    } catch (const BasicError&) {
        host::remove_quietly(to);
        throw;
    }
}

// Reads up to `length` bytes at `at` (fewer at the file's end).
std::string_view read_stretch(int fd, std::int64_t at, std::int64_t length, std::string& buffer) {
    buffer.resize(static_cast<std::size_t>(length));
    std::size_t got = 0;
    while (got < buffer.size()) {
        const std::size_t n =
            host::read_some_at(fd, buffer.data() + got, buffer.size() - got, at + static_cast<std::int64_t>(got));
        if (n == 0) break;
        got += n;
    }
    return std::string_view(buffer.data(), got);
}

// Copies [at, end) of `in` to the end of `out`: in the kernel where it can,
// else through a buffer.
void copy_range(int in, std::int64_t at, std::int64_t end, int out) {
    while (at < end) {
        const std::size_t n = host::copy_in_kernel(in, at, out, static_cast<std::size_t>(end - at));
        if (n == 0) break;
        at += static_cast<std::int64_t>(n);
    }
    std::string buffer;
    while (at < end) {
        const std::string_view got = read_stretch(in, at, std::min<std::int64_t>(end - at, 1 << 16), buffer);
        if (got.empty()) break;
        write_all(out, got);
        at += static_cast<std::int64_t>(got.size());
    }
}

// The status of what a name leads to; raises the error of asking.
host::Status status_of(const std::string& path) {
    int error = 0;
    const std::optional<host::Status> st = host::target_status(path, &error);
    if (!st) raise_error(error_for_errno(error));
    return *st;
}

}  // namespace

void make_private_directories(const std::string& path) {
    if (path.empty() || is_directory(path)) return;
    const std::string parent = host::directory_of(path);
    if (parent != path) make_private_directories(parent);
    host::make_directory(path, 0700);
}

void append_to_file(const std::string& path, std::string_view text) {
    host::Descriptor fd = host::open_appending(path);
    write_all(fd.get(), text);
    fd.close();
}

AppendedFile::~AppendedFile() = default;

int AppendedFile::descriptor() {
    if (!fd_.open()) fd_ = host::open_at_end(path_);
    return fd_.get();
}

void AppendedFile::append(std::string_view bytes) { write_all(descriptor(), bytes); }

void AppendedFile::close() {
    fd_.close();
}

std::optional<std::string> read_whole_file(const std::string& path) {
    host::Descriptor fd;
    try {
        fd = host::open_read_only(path);
    } catch (const BasicError& e) {
        if (e.number == err::file_not_found) return std::nullopt;
        throw;
    }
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
    try {
        names = host::entry_names(path);
    } catch (const BasicError&) {
        return {};
    }
    std::sort(names.begin(), names.end());
    return names;
}

void remove_tree(const std::string& path) {
    const std::optional<host::Status> st = host::entry_status(path);
    if (!st) return;
    if (st->kind == host::Kind::directory) {
        for (const std::string& name : directory_names(path)) remove_tree(path + "/" + name);
        host::remove_directory(path);
    } else {
        host::remove(path);
    }
}

bool path_exists(const std::string& path) { return host::entry_status(path).has_value(); }

bool is_directory(const std::string& path) {
    const std::optional<host::Status> st = host::target_status(path);
    return st && st->kind == host::Kind::directory;
}

std::int64_t size_of_file(const std::string& path) { return status_of(path).size; }

std::time_t modified_time(const std::string& path) { return status_of(path).modified; }

void keep_copy(const std::string& from, const std::string& to) {
    if (!host::link_file(from, to)) copy_new(from, to);
}

HeldFile::HeldFile(const std::string& path) : fd_(host::open_read_only(path)) {}

HeldFile::~HeldFile() = default;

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
            copy_range(fd_.get(), first, end, out);
        } else {
            const std::string_view stretch = read_stretch(fd_.get(), first, end - first, stretch_buffer);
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
    const host::Descriptor fd = host::open_read_only(path);
    // Never more room than the file has bytes there: a length from a
    // damaged record may be anything.
    const std::int64_t there = offset < 0 ? 0 : std::max<std::int64_t>(host::open_status(fd.get()).size - offset, 0);
    std::string bytes;
    bytes.resize(read_stretch(fd.get(), offset, std::clamp<std::int64_t>(length, 0, there), bytes).size());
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
    host::remove_quietly(from);
}

void rename_file(const std::string& from, const std::string& to) { host::rename_over(from, to); }

void append_by_replacement(const std::string& path, std::string_view bytes) {
    if (!path_exists(path)) {
        host::Descriptor out = host::create_exclusive(path, 0644);
        write_all(out.get(), bytes);
        host::sync_file(out.get());
        out.close();
        host::sync_directory(host::directory_of(path));
        return;
    }
    // Writers that lock the group file wait until the new text is in place.
    std::optional<host::Lock> lock = host::Lock::on_path(path, std::chrono::seconds(10), [] {});
    if (!lock) raise_error(err::permission_denied);
    host::check_may_replace(path);
    const host::Descriptor in(host::open_for_reading(path));
    host::NewFile out = host::NewFile::create(path);
    copy_inserting_before_ctrl_z(in.get(), out.fd(), bytes);
    out.commit(host::Durability::synced);
}

}  // namespace dos
