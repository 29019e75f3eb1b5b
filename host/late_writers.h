// Writers that lock a file and come late: a program that opened a group file
// before siftweed put a new file in its place, and waited for the lock
// siftweed held, appends to the old file once the lock is free. Their
// bytes are let through and carried over to the file now under the name.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>

#include "host/host_files.h"

namespace dos::host {

// Locks a file against writers of both kinds: an exclusive flock and a
// POSIX record lock (fcntl) over the whole file, shared when `fd` is open
// for reading only, so that writers that take either kind wait. Waits at
// most `wait` (see Lock); false, holding neither, when not had. Both go
// when the descriptor is closed (the POSIX lock also when any other
// descriptor of the file in this process is closed).
bool lock_against_writers(int fd, std::chrono::milliseconds wait, const Lock::Waiting& between_tries);
void unlock_against_writers(int fd) noexcept;

// Whether some process waits for a lock on the file open on `fd` (the
// host's table of locks, /proc/locks, names it with an arrow); false where
// the host keeps no such table.
bool lock_has_waiters(int fd);

// Whether some process may hold the file open on `fd` for writing: false
// only when the host says that none does (a descriptor of this process
// open for writing counts too), true also where it cannot tell.
bool may_be_open_for_writing(int fd);

// Lets every process that waits for the lock held on `fd` take it and
// finish, then holds it again: true when no one waits any more, false when
// the lock could not be had again within `wait` (a writer still holds it).
bool let_waiting_writers_through(int fd, std::chrono::milliseconds wait, const Lock::Waiting& between_tries);

// Appends the bytes of the file open on `from_fd` from `offset` to its end
// to the ordinary file `to_path`, as a writer that locks does: under the
// lock of `to_path` (waited for at most `wait`), at its end, flushed. The
// count of bytes appended (0 when there are none). Raises 70 when the lock
// is not had, error_for_errno or error_for_write_errno otherwise.
std::int64_t append_tail_locked(int from_fd, std::int64_t offset, const std::string& to_path,
                                std::chrono::milliseconds wait, const Lock::Waiting& between_tries);

}  // namespace dos::host
