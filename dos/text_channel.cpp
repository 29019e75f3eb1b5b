#include "host/late_writers.h"
#include "dos/text_channel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "errors/error.h"
#include "dos/line_ends.h"

namespace dos {

namespace {

// Appends the n bytes at p to `out` without those of value 0; true when
// there was one.
bool append_without_zero_bytes(LineBuffer& out, const char* p, std::size_t n) {
    const char* end = p + n;
    bool left_out = false;
    while (p < end) {
        const char* zero = static_cast<const char*>(std::memchr(p, 0, static_cast<std::size_t>(end - p)));
        const char* stop = zero ? zero : end;
        out.append(p, static_cast<std::size_t>(stop - p));
        left_out = left_out || zero;
        p = zero ? zero + 1 : end;
    }
    return left_out;
}

}  // namespace

// ---------------------------------------------------------------- line buffer

LineBuffer::~LineBuffer() { std::free(data_); }

void LineBuffer::append(const char* p, std::size_t n) {
    if (n == 0) return;  // nothing to copy, and no storage yet perhaps
    if (n > capacity_ - size_) {
        const std::size_t wanted = std::max({size_ + n, capacity_ + capacity_ / 8, std::size_t{4096}});
        void* grown = std::realloc(data_, wanted);
        if (!grown) throw std::bad_alloc();
        data_ = static_cast<char*>(grown);
        capacity_ = wanted;
    }
    std::memcpy(data_ + size_, p, n);
    size_ += n;
}

// ---------------------------------------------------------------- input

InputChannel::InputChannel(int fd, std::string host_path)
    : fd_(fd),
      host_path_(std::move(host_path)),
      own_buffer_(new char[channel_buffer_size]),
      buffer_(own_buffer_.get()),
      mark_carriage_returns_(best_carriage_return_marking()) {}

InputChannel::~InputChannel() { host::close_quietly(fd_); }

std::size_t InputChannel::read_block() {
    buffer_offset_ = -1;  // the buffer holds no data until fill() says so
    cr_map_made_ = false;
    char* into = own_buffer_.get();
    std::size_t n;
    try {
        if (read_ == 0) as_read_ = host::open_status(fd_);
        n = host::read_some(fd_, into, channel_buffer_size);
    } catch (const BasicError&) {
        // A failed read ends the data, so that no reading loop can run on.
        end_of_data_ = true;
        begin_ = end_ = 0;
        rest_begin_ = rest_end_ = 0;
        throw;
    }
    // The carriage return search reads whole 64-byte blocks: the bytes
    // after the last one read are given a value, though they are never
    // taken as data; one that the search does not report as unusual.
    const std::size_t block_end = std::min((n + 63) & ~std::size_t{63}, channel_buffer_size);
    std::memset(into + n, ' ', block_end - n);
    read_ += static_cast<std::int64_t>(n);
    buffer_ = into;
    return n;
}

bool InputChannel::map_carriage_returns() {
    if (!cr_map_) cr_map_.reset(new std::uint64_t[carriage_return_map_words]);
    const std::size_t words = (end_ + 63) / 64;
    const BlocksMarked marked = mark_carriage_returns_(buffer_, words, cr_map_.get(), last_data_byte_ == '\r');
    if (end_ % 64 != 0) cr_map_[words - 1] &= (std::uint64_t{1} << (end_ % 64)) - 1;
    cr_map_[words] = 0;
    cr_map_made_ = true;
    lone_line_feeds_marked_ = marked.lone_line_feeds;
    return marked.unusual;
}

std::size_t InputChannel::carriage_return_after(std::size_t word) const {
    for (const std::size_t words = (end_ + 63) / 64; word < words; ++word)
        if (cr_map_[word] != 0) return 64 * word + static_cast<std::size_t>(std::countr_zero(cr_map_[word]));
    return end_;
}

// Byte by byte, for a refill whose data end before its last marked block
// (a Ctrl-Z), which the marking's count would run past.
void InputChannel::count_lone_line_feeds() {
    const char* const data = buffer_;
    for (const char* p = data; (p = static_cast<const char*>(std::memchr(p, '\n', end_ - static_cast<std::size_t>(p - data))));
         ++p) {
        const char before = p == data ? last_data_byte_ : p[-1];
        if (before != '\r') ++lone_line_feeds_;
    }
    if (end_ > 0) last_data_byte_ = data[end_ - 1];
}

bool InputChannel::fill() {
    if (end_of_data_) return false;
    const std::int64_t offset = read_;
    const std::size_t n = read_block();
    begin_ = 0;
    end_ = n;
    buffer_offset_ = offset;
    if (n == 0) {
        end_of_data_ = true;
        return false;
    }
    // The map of line ends is made with the one look at the bytes that
    // tells whether any is a Ctrl-Z or 0; usually none is.
    zero_bytes_ = false;
    if (!map_carriage_returns()) {
        lone_line_feeds_ += static_cast<std::int64_t>(lone_line_feeds_marked_);
        last_data_byte_ = buffer_[end_ - 1];
        return true;
    }
    // The data end at the first Ctrl-Z: nothing after it is ever read as
    // data; what follows it in the buffer is the start of the rest.
    if (const void* z = std::memchr(buffer_, ctrl_z_byte, end_)) {
        end_ = static_cast<std::size_t>(static_cast<const char*>(z) - buffer_);
        end_of_data_ = true;
        ctrl_z_at_ = offset + static_cast<std::int64_t>(end_);
        rest_begin_ = end_;
        rest_end_ = n;
        map_carriage_returns();  // again, without the bytes behind the data
    }
    zero_bytes_ = std::memchr(buffer_, 0, end_) != nullptr;
    count_lone_line_feeds();
    return end_ > 0;
}

int InputChannel::peek() {
    if (begin_ == end_ && !fill()) return -1;
    return static_cast<unsigned char>(buffer_[begin_]);
}

void InputChannel::advance() {
    ++begin_;
    ++consumed_;
}

std::int64_t InputChannel::size() const { return host::open_status(fd_).size; }

bool InputChannel::lock(std::chrono::milliseconds wait, const host::Lock::Waiting& between_tries) {
    if (!host::lock_against_writers(fd_, wait, between_tries)) return false;
    as_read_ = host::open_status(fd_);
    return true;
}

std::int64_t InputChannel::carry_late_appends(const std::string& to_path, std::chrono::milliseconds wait,
                                              const host::Lock::Waiting& between_tries) {
    host::let_waiting_writers_through(fd_, wait, between_tries);
    return host::append_tail_locked(fd_, read_, to_path, wait, between_tries);
}

bool InputChannel::unchanged_since_read(const std::string& path) const {
    const host::Status now = host::open_status(fd_);
    const std::optional<host::Status> named = host::target_status(path);
    if (as_read_ && (now.modified_ns != as_read_->modified_ns || now.changed_ns != as_read_->changed_ns)) return false;
    return now.size == read_ && named && named->same_file(now);
}

Line InputChannel::next_other_line() {
    if (peek() < 0) raise_error(err::input_past_end);

    // The whole line lies in the buffer, holds no 0 byte, and the byte after
    // its carriage return is in the buffer too.
    const char* p = buffer_ + begin_;
    const std::size_t n = end_ - begin_;
    std::size_t from = 0;
    for (;;) {
        const std::size_t cr = next_carriage_return(begin_ + from) - begin_;
        if (cr == n) break;
        if (cr > 0 && p[cr - 1] == '\n') {  // a CR after a LF of the line stays in it
            from = cr + 1;
            continue;
        }
        if (cr + 1 >= n || (zero_bytes_ && std::memchr(p, 0, cr))) break;
        const bool crlf = p[cr + 1] == '\n';
        const std::size_t used = cr + 1 + (crlf ? 1 : 0);
        const Line line{{p, cr}, {p, used}, consumed_, crlf};
        begin_ += used;
        consumed_ += static_cast<std::int64_t>(used);
        return line;
    }
    return gathered_line();
}

// The text is gathered in line_ across refills. Its bytes as read are the
// text and the line end unless a 0 byte was left out: from the first one
// on they are gathered in raw_ too.
Line InputChannel::gathered_line() {
    const std::int64_t first = consumed_;
    line_.clear();
    bool apart = false;  // the bytes are in raw_
    auto append = [&](const char* p, std::size_t n) {
        const std::size_t before = line_.size();
        if (append_without_zero_bytes(line_, p, n) && !apart) {
            apart = true;
            raw_.clear();
            raw_.append(line_.view().data(), before);
        }
        if (apart) raw_.append(p, n);
    };
    auto ended_by = [&](std::string_view end) {
        const std::size_t text = line_.size();
        LineBuffer& bytes = apart ? raw_ : line_;
        bytes.append(end.data(), end.size());
        return Line{line_.view().substr(0, text), bytes.view(), first, !apart && end.size() == 2};
    };
    for (;;) {
        if (begin_ == end_ && !fill()) return ended_by({});  // the end of the data ends the line
        const char* p = buffer_ + begin_;
        const std::size_t n = end_ - begin_;
        const void* hit = std::memchr(p, '\r', n);
        const std::size_t seg = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - p) : n;
        append(p, seg);
        begin_ += seg;
        consumed_ += static_cast<std::int64_t>(seg);
        if (!hit) continue;
        advance();  // the carriage return
        if (!line_.empty() && line_.back() == '\n') {
            append("\r", 1);
            continue;
        }
        if (peek() != '\n') return ended_by("\r");
        advance();
        return ended_by("\r\n");
    }
}

std::string_view InputChannel::read_chunk() {
    if (begin_ == end_ && !fill()) return {};
    std::string_view chunk(buffer_ + begin_, end_ - begin_);
    consumed_ += static_cast<std::int64_t>(chunk.size());
    begin_ = end_;
    return chunk;
}

std::string_view InputChannel::read_rest_chunk() {
    at_end();
    if (ctrl_z_at_ < 0) return {};
    if (rest_begin_ == rest_end_) {
        rest_begin_ = 0;
        rest_end_ = read_block();
    }
    std::string_view chunk(buffer_ + rest_begin_, rest_end_ - rest_begin_);
    rest_begin_ = rest_end_;
    return chunk;
}

// ---------------------------------------------------------------- output

OutputChannel::OutputChannel(host::NewFile file, host::Durability durability)
    : file_(std::move(file)), durability_(durability), buffer_(new char[channel_buffer_size]) {}

OutputChannel::~OutputChannel() = default;

void OutputChannel::append_past_buffer(const char* data, std::size_t n) {
    if (failed_) raise_error(failure_);
    if (n == 0) return;  // an empty text may point nowhere (a line of 0 bytes only)
    flush();
    if (n >= channel_buffer_size) {  // a long text goes straight to the file
        write_out(data, n);
        return;
    }
    std::memcpy(buffer_.get() + used_, data, n);
    used_ += n;
}

void OutputChannel::print_number(Single value) {
    std::string s;
    append_number_form(s, value);
    s.push_back(' ');
    print(s);
}

void OutputChannel::line_end() {
    append("\r\n", 2);
    column_ = 0;
}

void OutputChannel::print_line(std::string_view text) {
    append(text.data(), text.size());
    append("\r\n", 2);
    column_ = 0;
}

void OutputChannel::zone_step() {
    static constexpr char blanks14[] = "              ";
    const int n = 14 - column_ % 14;
    print(std::string_view(blanks14, static_cast<std::size_t>(n)));
}

// A failed write fails the channel for good.
void OutputChannel::write_out(const char* data, std::size_t n) {
    try {
        host::write_all(file_.fd(), data, n);
    } catch (const BasicError& e) {
        failed_ = true;
        failure_ = e.number;
        throw;
    }
    wrote(n);
}

void OutputChannel::wrote(std::size_t n) {
    on_file_ += static_cast<std::int64_t>(n);
    // A file that must reach the disk when it is closed is sent there while
    // it is written, a few megabytes at a time, so that the flush at the
    // close waits for little.
    constexpr std::int64_t write_back_step = std::int64_t{8} << 20;
    if (durability_ != host::Durability::scratch && on_file_ - write_back_from_ >= write_back_step) {
        host::start_write_back(file_.fd(), write_back_from_, on_file_ - write_back_from_);
        write_back_from_ = on_file_;
    }
}

void OutputChannel::flush() {
    if (failed_) raise_error(failure_);
    write_out(buffer_.get(), used_);
    used_ = 0;
}

void OutputChannel::flush_or_discard() {
    try {
        flush();
    } catch (const BasicError&) {
        // The text could not be written whole: the name keeps what it held.
        file_.discard();
        throw;
    }
}

void OutputChannel::close() {
    if (!file_.open()) return;
    flush_or_discard();
    file_.commit(durability_);
}

void OutputChannel::close_into(host::FileBatch& batch) {
    if (!file_.open()) return;
    flush_or_discard();
    batch.add(std::move(file_), on_file_);
}

std::int64_t OutputChannel::size() {
    flush();
    return host::open_status(file_.fd()).size;
}

}  // namespace dos
