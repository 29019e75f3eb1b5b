/*
 * Maps channel numbers to open input and output files and carries out the operations that depend
 * on what is open. An open checks the number and name, resolves the name to a host path and fills
 * the channel's place in inputs_ or outputs_; reader() and writer() hand that object out, and
 * close() or discard() empties the place. Outputs of a numbered series go on from close() into
 * batch_, which is put in place before an input is opened or files are really deleted, so that
 * those see the finished files. last_name_ is kept up to date for words about an error.
 */
#include "dos/channel_table.h"

#include <algorithm>

#include "errors/error.h"
#include "host/host_files.h"
#include "dos/text.h"

namespace dos {

void Channels::check_number(int number) const {
    if (number < first || number > last) raise_error(err::bad_file_name_or_number);
}

bool Channels::is_open(int number) const {
    // A number out of range is simply not open; returning here also keeps it from indexing past
    // the arrays.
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

void Channels::raise_on(int number, int error) {
    // Another open or removal may have changed last_name_ since, so it is set back to this
    // channel's own file. The number must have passed check_number() first.
    last_name_ = names_[number];
    raise_error(error);
}

void Channels::put_batch_in_place() {
    if (!batch_.empty()) batch_.put_in_place();
}

void Channels::open_input(int number, std::string_view dos_name) {
    // A closed series file may still be waiting in the batch; without this the lookup below could
    // miss it or find its old text.
    put_batch_in_place();
    last_name_.assign(dos_name);
    check_number(number);
    names_[number].assign(dos_name);
    // Together with the same test in check_output(), this keeps a channel from holding an input
    // and an output at once.
    if (is_open(number)) raise_error(err::file_already_open);
    if (trim(dos_name).empty()) raise_error(err::bad_file_name_or_number);
    std::string host = fs_.resolve_existing(dos_name);
    const int fd = host::open_for_reading(host);
    inputs_[number] = std::make_unique<InputChannel>(fd, std::move(host));
}

void Channels::check_output(int number, std::string_view dos_name) {
    last_name_.assign(dos_name);
    check_number(number);
    names_[number].assign(dos_name);
    if (is_open(number)) raise_error(err::file_already_open);
    if (trim(dos_name).empty()) raise_error(err::bad_file_name_or_number);
}

void Channels::open_output(int number, std::string_view dos_name, host::Durability durability) {
    open_output_file(number, dos_name, durability, false);
}

void Channels::stay_private(int number) {
    check_number(number);
    if (!outputs_[number]) raise_error(err::bad_file_name_or_number);
    outputs_[number]->stay_private();
}

void Channels::open_nowhere(int number, std::string_view dos_name) {
    open_output_file(number, dos_name, host::Durability::scratch, true);
}

void Channels::open_output_file(int number, std::string_view dos_name, host::Durability durability, bool nowhere) {
    check_output(number, dos_name);
    std::string host = fs_.resolve_for_create(dos_name);
    if (is_open_host_path(host)) raise_error(err::file_already_open);
    host::check_may_replace(host);
    if (nowhere) {
        outputs_[number] = std::make_unique<OutputChannel>(host::NewFile::nowhere(host), durability);
        // The flag outlasts the output it was set for. Left over from a series file on the same
        // number, it would make close() send this output into the batch.
        in_batch_[number] = false;
        return;
    }
    outputs_[number] = std::make_unique<OutputChannel>(host::NewFile::create(host), durability);
    in_batch_[number] = false;
    // A directory listing already cached by fs_ does not hold the new name, and lookups without
    // regard to case rely on that listing.
    fs_.note_created(host);
}

void Channels::open_output(int number, std::string_view dos_name, NumberedNames& series) {
    check_output(number, dos_name);
    NumberedNames::Target target = series.find(dos_name);
    if (is_open_host_path(target.host_path)) raise_error(err::file_already_open);
    if (target.exists) host::check_may_replace(target.host_path);
    // The series knows its names: the new file's name is not noted for
    // later lookups, which find it under the name as written.
    const host::NewFileHints hints{series.process_id(), !target.exists};
    outputs_[number] = std::make_unique<OutputChannel>(host::NewFile::create(target.host_path, hints),
                                                       host::Durability::synced);
    // Makes close() hand the finished file to the batch instead of putting it in place by itself.
    in_batch_[number] = true;
}

void Channels::release_input(int number) noexcept {
    const auto& in = inputs_[number];
    if (in && in->lone_line_feeds() > 0) {
        try {
            std::int64_t& most = lone_line_feeds_[in->host_path()];
            // Keeps the largest count, not the sum: a file read once with 3 lone line feeds and
            // again with 5 is noted as 5. A path seen for the first time starts from 0.
            most = std::max(most, in->lone_line_feeds());
        } catch (...) {
            // Out of memory: the words about it are not worth a failure.
        }
    }
    inputs_[number].reset();
}

std::map<std::string, std::int64_t> Channels::lone_line_feeds() const {
    std::map<std::string, std::int64_t> all = lone_line_feeds_;
    // Open inputs are not in lone_line_feeds_ yet, so they are merged into a copy; two channels
    // reading the same file again give the larger count.
    for (const auto& in : inputs_)
        if (in && in->lone_line_feeds() > 0) all[in->host_path()] = std::max(all[in->host_path()], in->lone_line_feeds());
    return all;
}

void Channels::close(int number) {
    if (number < first || number > last) return;
    release_input(number);
    // Taken out of the table before the final write, so the channel is free even when close() or
    // the batch throws.
    auto out = std::move(outputs_[number]);
    if (!out) return;
    if (!in_batch_[number]) {
        out->close();
        return;
    }
    out->close_into(batch_);
    if (batch_.due()) batch_.put_in_place();
}

void Channels::discard(int number) noexcept {
    if (number < first || number > last) return;
    release_input(number);
    // Destroyed without a call of close(), which is what would put the output in place.
    outputs_[number].reset();
}

void Channels::discard_all() noexcept {
    for (int n = first; n <= last; ++n) discard(n);
    try {
        put_batch_in_place();
    } catch (...) {
        // Gone with the batch; the names keep what they held.
    }
}

void Channels::close_all() {
    int error = 0;
    for (int n = first; n <= last; ++n) {
        try {
            close(n);
        } catch (const BasicError& e) {
            if (!error) error = e.number;
        }
    }
    try {
        put_batch_in_place();
    } catch (const BasicError& e) {
        if (!error) error = e.number;
    }
    if (error) raise_error(error);
}

InputChannel& Channels::reader(int number) {
    check_number(number);
    if (inputs_[number]) return *inputs_[number];
    // An output open here gives a different error from a channel with nothing open. raise_on()
    // does not return, so no value is needed after it.
    raise_on(number, outputs_[number] ? err::input_past_end : err::bad_file_name_or_number);
}

std::string_view Channels::read_line(int number) {
    InputChannel& in = reader(number);
    try {
        return in.read_line();
    } catch (const BasicError& e) {
        // Raised again by number through raise_on(), so that last_name_ names the file being read
        // and not the one opened last.
        raise_on(number, e.number);
    }
}

OutputChannel& Channels::writer(int number) {
    check_number(number);
    if (outputs_[number]) return *outputs_[number];
    raise_on(number, inputs_[number] ? err::bad_file_mode : err::bad_file_name_or_number);
}

bool Channels::eof(int number) {
    check_number(number);
    if (inputs_[number]) return inputs_[number]->at_end();
    raise_on(number, outputs_[number] ? err::bad_file_mode : err::bad_file_name_or_number);
}

std::int64_t Channels::size(int number) {
    check_number(number);
    if (inputs_[number]) return inputs_[number]->size();
    if (outputs_[number]) return outputs_[number]->size();
    raise_on(number, err::bad_file_name_or_number);
}

const std::string& Channels::host_path(int number) const {
    check_number(number);
    if (inputs_[number]) return inputs_[number]->host_path();
    if (outputs_[number]) return outputs_[number]->host_path();
    // This method is const and cannot set last_name_, so it raises directly instead of through
    // raise_on().
    raise_error(err::bad_file_name_or_number);
}

// The null becomes an empty function, which remove_files() takes as sparing nothing.
void Channels::remove(std::string_view dos_name) { remove(dos_name, nullptr); }

void Channels::remove(std::string_view dos_name, const std::function<bool(std::string_view name)>& spared,
                      DeletionWatch* watch) {
    // Series files closed but still in the batch must have their names before the pattern is
    // matched, or the removal would pass them over.
    put_batch_in_place();
    remove_files(dos_name, spared, watch, true);
}

void Channels::act_as_removing(std::string_view dos_name, const std::function<bool(std::string_view name)>& spared,
                               DeletionWatch* watch) {
    remove_files(dos_name, spared, watch, false);
}

void Channels::remove_files(std::string_view dos_name, const std::function<bool(std::string_view name)>& spared,
                            DeletionWatch* watch, bool for_real) {
    last_name_.assign(dos_name);
    auto files = fs_.matching_files(dos_name);
    // The predicate sees the part after the last slash, so "/data/MSGS.001" is asked about as
    // "MSGS.001"; without a slash, npos + 1 wraps to 0 and the whole string is used.
    if (spared)
        std::erase_if(files, [&](const std::string& host) { return spared(std::string_view(host).substr(host.rfind('/') + 1)); });
    if (files.empty()) raise_error(err::file_not_found);
    for (const auto& host : files) {
        // Tested file by file, not for the whole list beforehand: with A, B and C matched and B
        // open, A is already deleted when the error is raised and C is not touched.
        if (is_open_host_path(host)) raise_error(err::file_already_open);
        const auto delete_file = [&] {
            if (for_real)
                fs_.delete_file(host);
            else
                fs_.act_as_deleted(host);
        };
        if (!watch) {
            delete_file();
            continue;
        }
        watch->before_delete(host);
        try {
            delete_file();
        } catch (const BasicError&) {
            // The watch hears of the failure before the error travels on, so a before_delete() is
            // answered for a BasicError as well as for a success.
            watch->after_delete(host, false);
            throw;
        }
        watch->after_delete(host, true);
    }
}

void replace_file(const std::string& from_host_path, const std::string& to_host_path) {
    host::replace(from_host_path, to_host_path, host::Durability::synced);
}

}  // namespace dos
