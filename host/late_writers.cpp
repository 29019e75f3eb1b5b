#include "host/late_writers.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "errors/error.h"

namespace dos::host {

namespace {

// The file as /proc/locks names it: "MAJOR:MINOR:INODE", the device numbers
// in hexadecimal with at least two digits.
std::string lock_table_name(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return "";
    char text[64];
    std::snprintf(text, sizeof text, "%02x:%02x:%llu", ::major(st.st_dev), ::minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    return text;
}

// The POSIX lock over the whole file: true when had, false while another
// process holds a conflicting one; raises nothing.
bool try_record_lock(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_SETLK, &lock) == 0;
}

short record_lock_type(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
}

}  // namespace

// The host grants a read lease only while no descriptor of the file is open
// for writing anywhere; it is let go at once. A writer that opens the file
// in that moment has the lease broken and its holder signalled: the signal
// is SIGURG, which does nothing unless handled, rather than SIGIO, which
// would end the program. Where no lease is granted (another user's file, a
// file system or host without leases, a descriptor open for writing here)
// any process may.
bool may_be_open_for_writing(int fd) {
    if (::fcntl(fd, F_SETSIG, SIGURG) != 0) return true;
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) != 0) return true;
    (void)::fcntl(fd, F_SETLEASE, F_UNLCK);
    return false;
}

bool lock_against_writers(int fd, std::chrono::milliseconds wait, const Lock::Waiting& between_tries) {
    using clock = std::chrono::steady_clock;
    const auto give_up = clock::now() + wait;
    if (!Lock::on_descriptor(fd, wait, between_tries)) return false;
    const short type = record_lock_type(fd);
    for (;;) {
        if (try_record_lock(fd, type)) return true;
        if (errno != EACCES && errno != EAGAIN && errno != EINTR) return true;  // none to be had here: flock alone
        if (clock::now() >= give_up) {
            (void)::flock(fd, LOCK_UN);
            return false;
        }
        if (between_tries) between_tries();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void unlock_against_writers(int fd) noexcept {
    (void)try_record_lock(fd, F_UNLCK);
    (void)::flock(fd, LOCK_UN);
}

bool lock_has_waiters(int fd) {
    const std::string name = lock_table_name(fd);
    if (name.empty()) return false;
    std::ifstream table("/proc/locks");
    for (std::string line; std::getline(table, line);) {
        if (line.find("->") == std::string::npos) continue;
        std::istringstream words(line);
        for (std::string word; words >> word;)
            if (word == name) return true;
    }
    return false;
}

bool let_waiting_writers_through(int fd, std::chrono::milliseconds wait, const Lock::Waiting& between_tries) {
    using clock = std::chrono::steady_clock;
    const auto give_up = clock::now() + wait;
    // A writer that waits for the lock to append holds the file open for
    // writing; when no one does, the host's table of locks need not be read
    // (a read of it costs the host a pause of many milliseconds when it has
    // not been read for a while).
    bool waiting = may_be_open_for_writing(fd) && lock_has_waiters(fd);
    while (waiting) {
        unlock_against_writers(fd);
        // A moment for a waiter to wake and take the lock; then it is
        // waited for until that writer is done.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - clock::now());
        if (left.count() <= 0 || !lock_against_writers(fd, left, between_tries)) return false;
        // A waiter that was woken but had not asked again when the lock was
        // taken back waits again a moment later: it is looked for a while
        // (only after there were waiters, so that a run without late
        // writers waits for nothing).
        waiting = false;
        for (int look = 0; look < 25 && !waiting; ++look) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            waiting = lock_has_waiters(fd);
        }
    }
    return true;
}

std::int64_t append_tail_locked(int from_fd, std::int64_t offset, const std::string& to_path,
                                std::chrono::milliseconds wait, const Lock::Waiting& between_tries) {
    const std::int64_t end = open_status(from_fd).size;
    if (end <= offset) return 0;
    const int to = ::open(to_path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (to < 0) raise_error(error_for_errno(errno));
    Descriptor out(to);
    if (!lock_against_writers(to, wait, between_tries)) raise_error(err::permission_denied);
    char buffer[1 << 16];
    for (std::int64_t at = offset; at < end;) {
        const std::size_t n = read_some_at(from_fd, buffer, sizeof buffer, at);
        if (n == 0) break;
        write_all(to, buffer, n);
        at += static_cast<std::int64_t>(n);
    }
    sync_file(to);
    out.close();
    return end - offset;
}

}  // namespace dos::host
