// A batch of new files: one flush of their data, renames in order, one flush
// of each directory. Measured on an ext4 disk, 10 000 part files of 2 KB
// (bench/run, lwsplit on a real disk): flushing the file and the directory
// for every file took 5.1 s; flushing once for each 1000 files took 0.6 s.
#include "host/file_batch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "errors/error.h"

namespace dos::host {

namespace {

// An open directory, for flushing its file system and its entries.
struct OpenDirectory {
    std::string path;
    int fd = -1;
};

int open_directory_for_flush(const std::string& dir) {
    return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Forces one file's data to the disk by its name; raises as sync_file.
void sync_by_name(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) raise_host_error(error_for_write_errno(errno), errno);
    try {
        sync_file(fd);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

}  // namespace

FileBatch::~FileBatch() { discard(); }

void FileBatch::add(NewFile file, std::int64_t bytes) {
    if (waiting_.empty()) first_added_ = std::chrono::steady_clock::now();
    waiting_.push_back(file.close_unplaced());
    bytes_ += bytes;
}

bool FileBatch::due() const {
    if (waiting_.empty()) return false;
    return waiting_.size() >= most_files || bytes_ >= most_bytes ||
           std::chrono::steady_clock::now() - first_added_ >= longest_wait;
}

void FileBatch::put_in_place() {
    if (waiting_.empty()) return;
    std::vector<OpenDirectory> directories;
    // The directories' entries are flushed also after a failing rename, for
    // the files that took their names before it.
    auto flush_and_close_directories = [&] {
        for (const OpenDirectory& d : directories) {
            if (d.fd < 0) continue;
            ::fsync(d.fd);
            ::close(d.fd);
        }
    };
    try {
        for (const NewFile::Unplaced& file : waiting_) {
            const std::string dir = directory_of(file.final_path);
            bool known = false;
            for (const OpenDirectory& d : directories) known = known || d.path == dir;
            if (!known) directories.push_back({dir, open_directory_for_flush(dir)});
        }
        // One flush of each file system the batch is on. Its error may be
        // another program's (it tells of any file there): then each file of
        // the batch is flushed alone, and only their own errors count.
        for (const OpenDirectory& d : directories) {
            if (d.fd >= 0 && ::syncfs(d.fd) == 0) continue;
            for (const NewFile::Unplaced& file : waiting_)
                if (directory_of(file.final_path) == d.path) sync_by_name(file.hidden_path);
        }
        for (std::size_t i = 0; i < waiting_.size(); ++i) {
            NewFile::Unplaced& file = waiting_[i];
            if (::rename(file.hidden_path.c_str(), file.final_path.c_str()) != 0) {
                const int e = errno;
                waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(i));
                raise_host_error(error_for_errno(e), e);
            }
            file.hidden_path.clear();
        }
    } catch (...) {
        flush_and_close_directories();
        discard();
        throw;
    }
    flush_and_close_directories();
    waiting_.clear();
    bytes_ = 0;
}

void FileBatch::discard() noexcept {
    for (const NewFile::Unplaced& file : waiting_)
        if (!file.hidden_path.empty()) ::unlink(file.hidden_path.c_str());
    waiting_.clear();
    bytes_ = 0;
}

}  // namespace dos::host
