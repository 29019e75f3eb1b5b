#include "state/state_files.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "errors/control.h"
#include "errors/error.h"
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

// The hidden name of a file being written under `final_name`: "." before
// it, ".new" and, past the first try, a number behind it. Built by appending
// ("." + std::string draws a false overlap warning from the release
// build's optimiser).
std::string hidden_name(std::string_view final_name, int n) {
    std::string name = ".";
    name.append(final_name).append(".new");
    if (n) name += std::to_string(n);
    return name;
}

// A new file of a held directory under a hidden name, deleted when it goes
// unless it was put in place.
class HiddenNewFile {
public:
    // `stale_gone`: a file left under the first hidden name by a writer
    // that was killed is removed first (only for a caller that holds the
    // lock every such writer takes).
    HiddenNewFile(const host::HeldDirectory& dir, std::string_view final_name, bool stale_gone = false) : dir_(dir) {
        if (stale_gone) {
            const std::string stale = hidden_name(final_name, 0);
            if (const auto st = dir.entry(stale); st && st->kind != host::Kind::directory) dir.remove(stale);
        }
        for (int n = 0;; ++n) {
            name_ = hidden_name(final_name, n);
            try {
                fd_ = dir.create_file(name_, 0600);
                return;
            } catch (const BasicError& e) {
                if (e.number != err::file_already_exists || n >= 100) throw;
            }
        }
    }
    ~HiddenNewFile() {
        if (!placed_) {
            fd_ = host::Descriptor();
            try {
                dir_.remove(name_);
            } catch (const BasicError&) {
            }
        }
    }
    HiddenNewFile(const HiddenNewFile&) = delete;
    HiddenNewFile& operator=(const HiddenNewFile&) = delete;

    int fd() const { return fd_.get(); }
    // What it is under its name (known once finished).
    const FileIdentity& identity() const { return identity_; }
    // Flushed, given its mode, closed.
    void finish(mode_t mode) {
        host::sync_file(fd_.get());
        host::set_mode(fd_.get(), mode);
        const host::Status st = host::open_status(fd_.get());
        identity_ = {static_cast<std::uint64_t>(st.device), static_cast<std::uint64_t>(st.inode)};
        fd_.close();
    }
    // Renamed over `final_name`, or, with `no_replace`, to it only when free.
    void place(const host::HeldDirectory& to, std::string_view final_name, bool no_replace) {
        if (no_replace)
            dir_.rename_no_replace(name_, to, final_name);
        else
            dir_.rename(name_, to, final_name);
        placed_ = true;
        to.sync();
    }

private:
    const host::HeldDirectory& dir_;
    std::string name_;
    host::Descriptor fd_;
    FileIdentity identity_;
    bool placed_ = false;
};

}  // namespace

void make_private_directories(const std::string& path) {
    if (path.empty() || host::target_status(path)) return;
    const std::string parent = host::directory_of(path);
    if (parent != path) make_private_directories(parent);
    host::make_directory(path, 0700);
}

void append_to_file(const HeldDirectory& dir, std::string_view name, std::string_view text, bool flushed) {
    host::Descriptor fd = dir.append_file(name);
    write_all(fd.get(), text);
    if (flushed) host::sync_file(fd.get());
    fd.close();
}

AppendedFile::~AppendedFile() = default;

int AppendedFile::descriptor() {
    if (!fd_.open()) fd_ = dir_->file_at_end(name_);
    return fd_.get();
}

void AppendedFile::append(std::string_view bytes) { write_all(descriptor(), bytes); }

void AppendedFile::close_flushed() {
    if (fd_.open()) host::sync_file(fd_.get());
    fd_.close();
}

std::optional<std::string> read_whole_file(const HeldDirectory& dir, std::string_view name) {
    host::Descriptor fd;
    try {
        fd = dir.read_file(name);
    } catch (const BasicError& e) {
        if (e.number == err::file_not_found) return std::nullopt;
        throw;
    }
    std::string text;
    char buffer[1 << 16];
    while (const std::size_t n = host::read_some(fd.get(), buffer, sizeof buffer)) text.append(buffer, n);
    return text;
}

void replace_file_text(const HeldDirectory& dir, std::string_view name, std::string_view text) {
    HiddenNewFile out(dir, name);
    write_all(out.fd(), text);
    out.finish(0600);
    out.place(dir, name, false);
}

std::vector<std::string> directory_names(const HeldDirectory& dir) {
    try {
        return dir.names();
    } catch (const BasicError&) {
        return {};
    }
}

std::int64_t size_of_file(const std::string& path) { return status_of(path).size; }

void keep_copy(const std::string& from, const HeldDirectory& dir, std::string_view name) {
    if (!dir.link_from(from, name)) {
        host::Descriptor in;
        try {
            in = host::open_read_only(from);
        } catch (const BasicError& e) {
            throw UnreadableFile{e};
        }
        const host::Status before = host::open_status(in.get());
        const mode_t mode = before.mode & 0777;
        HiddenNewFile out(dir, name);
        copy_all(in.get(), out.fd());
        if (!host::open_status(in.get()).unchanged_since(before)) throw ChangedFile{{err::path_file_access_error}};
        out.finish(mode);
        out.place(dir, name, true);
    }
    dir.sync();
}

HeldFile::HeldFile(const std::string& path) : fd_(host::open_read_only(path)) {}
HeldFile::~HeldFile() = default;

host::Status HeldFile::status() const { return host::open_status(fd_.get()); }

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

std::string read_file_range(const HeldDirectory& dir, std::string_view name, std::int64_t offset,
                            std::int64_t length) {
    const host::Descriptor fd = dir.read_file(name);
    // Never more room than the file has bytes there: a length from a
    // damaged record may be anything.
    const std::int64_t there = offset < 0 ? 0 : std::max<std::int64_t>(host::open_status(fd.get()).size - offset, 0);
    std::string bytes;
    bytes.resize(read_stretch(fd.get(), offset, std::clamp<std::int64_t>(length, 0, there), bytes).size());
    return bytes;
}

std::optional<FileIdentity> identity_of(const HeldDirectory& dir, std::string_view name) {
    const std::optional<host::Status> st = dir.entry(name);
    if (!st) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st->device), static_cast<std::uint64_t>(st->inode)};
}

void take_back(const HeldDirectory& from, std::string_view name, const HeldDirectory& to, std::string_view to_name,
               const BeforeRename& before_rename) {
    if (to.entry(to_name)) raise_error(err::file_already_exists);
    if (const std::optional<FileIdentity> kept = identity_of(from, name);
        kept && kept->device == static_cast<std::uint64_t>(to.status().device)) {
        check_break();
        before_rename(*kept);
        from.rename_no_replace(name, to, to_name);
        to.sync();
        from.sync();
        return;
    }
    host::Descriptor in;
    try {
        in = from.read_file(name);
    } catch (const BasicError& e) {
        throw UnreadableFile{e};
    }
    const mode_t mode = host::open_status(in.get()).mode & 0777;
    HiddenNewFile out(to, to_name, true);
    copy_all(in.get(), out.fd());
    out.finish(mode);
    check_break();
    before_rename(out.identity());
    out.place(to, to_name, true);
    from.remove(name);
    from.sync();
}

void append_by_replacement(const HeldDirectory& dir, std::string_view name, std::string_view bytes,
                           const BeforeRename& before_rename) {
    const std::optional<host::Status> old = dir.entry(name);
    if (!old) {
        HiddenNewFile out(dir, name);
        write_all(out.fd(), bytes);
        out.finish(host::new_file_mode());
        check_break();
        before_rename(out.identity());
        out.place(dir, name, true);
        return;
    }
    const host::Descriptor in = dir.read_file(name);
    // Writers that lock the group file wait until the new text is in place.
    if (!host::Lock::on_descriptor(in.get(), std::chrono::seconds(10), [] { check_break(); }))
        raise_error(err::permission_denied);
    const host::Status held = host::open_status(in.get());
    if (!(held.mode & 0200)) raise_error(err::path_file_access_error);
    HiddenNewFile out(dir, name, true);
    copy_inserting_before_ctrl_z(in.get(), out.fd(), bytes);
    host::take_owner(out.fd(), held.owner, held.group);
    out.finish(held.mode);
    // A break asked for meanwhile ends the program before the group file
    // changes.
    check_break();
    before_rename(out.identity());
    out.place(dir, name, false);
}

}  // namespace dos
