/*
 * Keeps open files under channel numbers, in two tables indexed by number, inputs_ and outputs_.
 * Both open methods refuse a number in use, so at most one of its two entries is set, and the
 * other methods tell a channel's mode from which one it is. DOS names become host paths through
 * fs_, and these paths are compared to keep an open file from being truncated or deleted. Failures
 * are raised as numbered errors.
 */
#include "conventions/channels.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "conventions/error.h"
#include "conventions/text.h"

namespace conv {

void Channels::check_number(int number) const {
    if (number < first || number > last) raise_error(err::bad_file_name_or_number);
}

bool Channels::is_open(int number) const {
    // Tested here without raising, so a number out of range counts as not open and never indexes
    // the tables.
    if (number < first || number > last) return false;
    return inputs_[number] || outputs_[number];
}

bool Channels::is_open_host_path(const std::string& host_path) const {
    for (int n = first; n <= last; ++n) {
        if (inputs_[n] && inputs_[n]->host_path() == host_path) return true;
        if (outputs_[n] && outputs_[n]->host_path() == host_path) return true;
    }
    return false;
}

void Channels::open_input(int number, std::string_view dos_name) {
    check_number(number);
    // The order of the checks decides which error is seen when several apply: the number first,
    // then its use, then the name.
    if (is_open(number)) raise_error(err::file_already_open);
    if (trim(dos_name).empty()) raise_error(err::bad_file_name_or_number);
    std::string host = fs_.resolve_existing(dos_name);
    // Opened without waiting, so that a named pipe or a device under the
    // name cannot hold the program up; only an ordinary file is read.
    int fd = ::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, since a later call may change errno.
        const int e = errno;
        if (e == EACCES || e == EPERM) raise_error(err::path_file_access_error);
        if (e == EMFILE || e == ENFILE) raise_error(err::too_many_files);
        raise_error(err::file_not_found);
    }
    struct stat st;
    // Asks the descriptor, not the name, so the answer is about the very file that was opened.
    // F_SETFL with 0 takes O_NONBLOCK off again for the reads to come.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
        ::close(fd);
        raise_error(err::file_not_found);
    }
    inputs_[number] = std::make_unique<InputChannel>(fd, std::move(host));
}

void Channels::open_output(int number, std::string_view dos_name) {
    check_number(number);
    if (is_open(number)) raise_error(err::file_already_open);
    if (trim(dos_name).empty()) raise_error(err::bad_file_name_or_number);
    std::string host = fs_.resolve_for_create(dos_name);
    // Must come before open(), whose O_TRUNC would empty a file that another channel still uses.
    if (is_open_host_path(host)) raise_error(err::file_already_open);
    struct stat st;
    // A failing stat() is no error here: the file may not exist yet, and open() reports any other
    // trouble.
    if (::stat(host.c_str(), &st) == 0) {
        // A file without write permission is read-only, as its DOS attribute.
        if (!S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR)) raise_error(err::path_file_access_error);
    }
    int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int e = errno;
        if (e == ENOENT || e == ENOTDIR) raise_error(err::path_not_found);
        if (e == EMFILE || e == ENFILE || e == ENOSPC) raise_error(err::too_many_files);
        raise_error(err::path_file_access_error);
    }
    outputs_[number] = std::make_unique<OutputChannel>(fd, std::move(host));
}

void Channels::close(int number) {
    if (number < first || number > last) return;
    inputs_[number].reset();
    // The entry is emptied before close() runs, so the number is free again even when close()
    // raises an error.
    if (auto out = std::move(outputs_[number])) out->close();
}

void Channels::close_all() {
    int error = 0;
    for (int n = first; n <= last; ++n) {
        try {
            close(n);
        } catch (const BasicError& e) {
            // Keeps the first error and goes on, so one failing channel does not leave the later
            // ones open. 0 stands for no error.
            if (!error) error = e.number;
        }
    }
    if (error) raise_error(error);
}

// The reference holds only until the channel is closed. Reading from an output channel counts as
// being past the end, while writer() and eof() answer the wrong mode with bad_file_mode.
InputChannel& Channels::reader(int number) {
    check_number(number);
    if (inputs_[number]) return *inputs_[number];
    if (outputs_[number]) raise_error(err::input_past_end);
    raise_error(err::bad_file_name_or_number);
}

OutputChannel& Channels::writer(int number) {
    check_number(number);
    if (outputs_[number]) return *outputs_[number];
    if (inputs_[number]) raise_error(err::bad_file_mode);
    raise_error(err::bad_file_name_or_number);
}

bool Channels::eof(int number) {
    check_number(number);
    if (inputs_[number]) return inputs_[number]->at_end();
    if (outputs_[number]) raise_error(err::bad_file_mode);
    raise_error(err::bad_file_name_or_number);
}

std::int64_t Channels::size(int number) {
    check_number(number);
    if (inputs_[number]) return inputs_[number]->size();
    if (outputs_[number]) return outputs_[number]->size();
    raise_error(err::bad_file_name_or_number);
}

std::int64_t Channels::blocks(int number) {
    check_number(number);
    if (inputs_[number]) return inputs_[number]->blocks();
    if (outputs_[number]) return outputs_[number]->blocks();
    raise_error(err::bad_file_name_or_number);
}

const std::string& Channels::host_path(int number) const {
    check_number(number);
    if (inputs_[number]) return inputs_[number]->host_path();
    if (outputs_[number]) return outputs_[number]->host_path();
    raise_error(err::bad_file_name_or_number);
}

void Channels::remove(std::string_view dos_name) { remove(dos_name, nullptr); }

void Channels::remove(std::string_view dos_name, const std::function<bool(std::string_view name)>& spared) {
    auto files = fs_.matching_files(dos_name);
    // The predicate sees only what follows the last slash: "/news/a.txt" is offered as "a.txt". An
    // empty function spares nothing.
    if (spared)
        std::erase_if(files, [&](const std::string& host) { return spared(std::string_view(host).substr(host.rfind('/') + 1)); });
    // Tested after the sparing, so a pattern whose matches are all spared also raises
    // file_not_found.
    if (files.empty()) raise_error(err::file_not_found);
    for (const auto& host : files) {
        // Checked file by file, so matches ahead of an open one are already deleted when the error
        // is raised.
        if (is_open_host_path(host)) raise_error(err::file_already_open);
        fs_.delete_file(host);
    }
}

void replace_file(const std::string& from_host_path, const std::string& to_host_path) {
    // rename() puts the new file in place of an existing one in a single step, but fails between
    // file systems.
    if (std::rename(from_host_path.c_str(), to_host_path.c_str()) != 0)
        raise_error(error_for_errno(errno));
}

}  // namespace conv
