// One open file behind a channel number: an input channel reads lines (and,
// through item_reader.h, items) from a buffered file; an output channel prints
// texts and numbers into a buffered new file. Data reach the file when the
// buffer is full, when the size is asked for and when the channel is closed;
// the file takes its name only when the channel is closed (host_files.h), so
// a name shows either its old text or the complete new one.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_files.h"
#include "dos/number_form.h"

namespace dos {

class OutputChannel;

// Told by an input channel just before its buffer is read into again, while
// the views of the bytes it held (lines, line_with_end) are still valid: the
// last moment to copy what is still needed of them.
class RefillWatcher {
public:
    virtual void before_refill() = 0;

protected:
    ~RefillWatcher() = default;
};

// Reads and writes go to the file in blocks of this size: large enough that
// the calls cost little beside the copying, small enough to stay in the
// processor's second-level cache.
inline constexpr std::size_t channel_buffer_size = 256 * 1024;
// Words of an input channel's map of carriage returns: one bit a byte, and
// a word of zeros after the last.
inline constexpr std::size_t carriage_return_map_words = channel_buffer_size / 64 + 1;

// The bytes of a line that spans buffer refills. It grows by an eighth at a
// time, through realloc, which moves a large block by remapping its pages
// instead of copying them: a line of any length is held about once.
class LineBuffer {
public:
    LineBuffer() = default;
    ~LineBuffer();
    LineBuffer(const LineBuffer&) = delete;
    LineBuffer& operator=(const LineBuffer&) = delete;

    void clear() { size_ = 0; }
    bool empty() const { return size_ == 0; }
    char back() const { return data_[size_ - 1]; }
    void append(const char* p, std::size_t n);
    void push_back(char c) { append(&c, 1); }
    std::string_view view() const { return {data_, size_}; }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

class InputChannel {
public:
    // Takes ownership of `fd`, an open file descriptor for reading.
    InputChannel(int fd, std::string host_path);
    ~InputChannel();
    InputChannel(const InputChannel&) = delete;

    InputChannel& operator=(const InputChannel&) = delete;

    // The next byte of the data (bytes of value 0 included), or -1 at the end
    // of the data: the physical end of the file or its first Ctrl-Z. Looks
    // ahead without consuming.
    int peek();
    // Consumes the byte that peek() gave.
    void advance();

    // Line reading: the next line without its line end. A carriage return ends
    // a line (a directly following line feed is consumed with it) unless it
    // directly follows a line feed of the line; bytes of value 0 are skipped;
    // the end of the data ends the last line. Raises 62 when no byte is left.
    // The view stays valid until the next operation on this channel.
    std::string_view read_line() {
        // The common line, taken here: it ends in the buffer with a carriage
        // return that follows no line feed of the line, and a line feed
        // after that; the buffer holds no 0 byte. The tests are jumps the
        // processor guesses right, so where the next line starts does not
        // wait for the bytes tested.
        if (begin_ < end_ && !zero_bytes_) {
            const std::size_t cr = next_carriage_return(begin_);
            const char* b = buffer_;
            if (cr + 1 < end_ && b[cr + 1] == '\n' && (cr == begin_ || b[cr - 1] != '\n')) {
                const std::size_t used = cr + 2 - begin_;
                const std::string_view line(b + begin_, cr - begin_);
                line_with_end_ = {b + begin_, used};
                begin_ += used;
                consumed_ += static_cast<std::int64_t>(used);
                return line;
            }
        }
        return read_other_line();
    }
    // The line read_line gave last with its line end (CR, or CR LF) where
    // they stand in the buffer; empty when the line was gathered elsewhere.
    // Valid as the line is.
    std::string_view line_with_end() const { return line_with_end_; }
    // The same when the line ended in CR LF there (what a line is written
    // with), else empty: the bytes to write in place of the line and a new
    // line end. The last byte is a line feed only when one followed the CR.
    std::string_view line_with_crlf() const {
        return !line_with_end_.empty() && line_with_end_.back() == '\n' ? line_with_end_ : std::string_view{};
    }

    // The next run of raw data bytes (up to the end of the data), or an empty
    // view at the end. For copying a file byte for byte.
    std::string_view read_chunk();

    // The rest of the file behind the data: the bytes from the first Ctrl-Z
    // (included) to the physical end, which line and chunk reading never
    // deliver. Meant for once the data are at their end (at_end() is true).
    // rest_size() is their count (0 when the data ended at the physical end);
    // read_rest_chunk() gives them, raw, one buffer at a time, and an empty
    // view once all have been given.
    std::int64_t rest_size();
    std::string_view read_rest_chunk();

    // The file's bytes [first, end), raw, when the buffer still holds all of
    // them as read; a view valid until the next read. None otherwise.
    std::optional<std::string_view> buffered(std::int64_t first, std::int64_t end) const {
        if (first < buffer_offset_ || first > end || end > buffer_offset_ + static_cast<std::int64_t>(end_))
            return std::nullopt;
        return std::string_view(buffer_ + (first - buffer_offset_), static_cast<std::size_t>(end - first));
    }

    // End-of-file test: true when no further byte can be read.
    bool at_end() { return begin_ == end_ && !fill(); }

    std::int64_t size() const;      // length of the file in bytes
    std::int64_t consumed() const { return consumed_; }
    // Bytes consumed / 128, rounded up, at least 1.
    std::int64_t blocks() const { return consumed_ <= 128 ? 1 : (consumed_ + 127) / 128; }

    const std::string& host_path() const { return host_path_; }

    // Takes an exclusive advisory lock on the file, held until the channel
    // is closed; waits at most `wait` (see host::Lock), false when not had.
    bool lock(std::chrono::milliseconds wait, const host::Lock::Waiting& between_tries);
    // Whether the file is still what was read of it: no byte has been added
    // since the reading reached its physical end, and `path` still names it.
    bool unchanged_since_read(const std::string& path) const;

    // Lends the buffer to `borrower` (print_lent), ending an earlier loan:
    // the bytes it holds of it are written out before the buffer is read
    // into again. The loan ends when either channel goes, or end_loan().
    void lend_to(OutputChannel& borrower);
    // The borrower copies what it holds of the buffer.
    void end_loan() noexcept;

    // `watcher` (or none, when null) is told of every refill from now on.
    void watch_refills(RefillWatcher* watcher) { watcher_ = watcher; }

private:
    bool fill();  // refills the buffer; false at the physical end
    // Reads the next bytes of the file into the buffer: their count, 0 at
    // the physical end. Raises 57 or 72 for a failed read.
    std::size_t read_block();
    std::string_view read_other_line();  // read_line, for every other line
    // Marks the carriage returns among the data in cr_map_; true when the
    // blocks marked hold a 0 byte or a Ctrl-Z.
    bool map_carriage_returns();
    // The buffer index of the first carriage return at or after `from`
    // among the data, end_ when there is none.
    std::size_t next_carriage_return(std::size_t from) {
        if (from >= end_) return end_;
        if (!cr_map_made_) map_carriage_returns();
        // Most lines end in this word of the map or the next: which of the
        // two is chosen without a branch, since line lengths vary too much
        // for one to be guessed well. The map has a word of zeros after the
        // last one, and no bit past the data.
        const std::size_t word = from / 64;
        const std::uint64_t here = cr_map_[word] & (~std::uint64_t{0} << (from % 64));
        const int in_here = std::countr_zero(here);
        const int in_next = 64 + std::countr_zero(cr_map_[word + 1]);
        const int at = in_here < 64 ? in_here : in_next;
        if (at < 128) [[likely]] return 64 * word + static_cast<std::size_t>(at);
        return carriage_return_after(word + 2);
    }
    // The same for a line that goes on past the next word of the map.
    std::size_t carriage_return_after(std::size_t word) const;

    int fd_;
    std::string host_path_;
    std::unique_ptr<char[]> own_buffer_;
    char* buffer_;  // the bytes in hand: own_buffer_
    std::size_t begin_ = 0;  // next unread byte in buffer_
    std::size_t end_ = 0;    // one past the last valid byte in buffer_
    bool end_of_data_ = false;  // physical end or Ctrl-Z met
    bool zero_bytes_ = false;   // the buffer holds a byte of value 0
    std::int64_t read_ = 0;     // bytes read from the file so far
    std::int64_t buffer_offset_ = -1;  // file offset of buffer_[0] while it holds data, else -1
    std::int64_t ctrl_z_at_ = -1;  // file offset of the first Ctrl-Z, once met
    std::size_t rest_begin_ = 0;   // the rest's bytes still in buffer_: [rest_begin_, rest_end_)
    std::size_t rest_end_ = 0;
    std::int64_t consumed_ = 0;
    // One bit for each carriage return among the data in buffer_ (bit i of
    // word k for buffer_[64 k + i]), made as a refill brings the data.
    std::unique_ptr<std::uint64_t[]> cr_map_;
    bool cr_map_made_ = false;
    bool (*mark_carriage_returns_)(const char*, std::size_t, std::uint64_t*);  // line_ends.h
    LineBuffer line_;  // holds a line that spans buffer refills or held 0 bytes
    std::string_view line_with_end_;
    OutputChannel* borrower_ = nullptr;
    RefillWatcher* watcher_ = nullptr;
    friend class OutputChannel;
};

class OutputChannel {
public:
    // Takes over a new file; `durability` says what its close must ensure.
    OutputChannel(host::NewFile file, host::Durability durability);
    ~OutputChannel();  // as discard()
    OutputChannel(const OutputChannel&) = delete;
    OutputChannel& operator=(const OutputChannel&) = delete;

    // A text item, byte for byte.
    void print(std::string_view text);
    // A number: its number form followed by one blank.
    void print_number(Single value);
    void print_number(std::int64_t value);
    // The line end: carriage return, line feed. After lent bytes it is lent
    // too (from constant storage), so that they need not be copied.
    void line_end();
    // A text followed by the line end (the hot path of the filters).
    void print_line(std::string_view text);
    // Bytes ending in a line end, taken where they stand, in the buffer of
    // an input channel lent to this one (lend_to): they reach the file
    // without being copied here first, after everything printed before.
    void print_lent(std::string_view bytes) {
        if (bytes.data() == lent_end_ && used_ + lent_bytes_ + bytes.size() <= channel_buffer_size && !failed_) {
            // The line after the last one lent: that part grows.
            lent_.back().iov_len += bytes.size();
            lent_bytes_ += bytes.size();
            lent_end_ += bytes.size();
            written_ += static_cast<std::int64_t>(bytes.size());
            column_ = 0;
            return;
        }
        print_lent_part(bytes);
    }
    // Writes the lent bytes (and what was printed before them) to the file.
    void write_lent();
    // Copies the lent bytes into this channel's own buffer, which always
    // has room for them.
    void keep_lent() noexcept;
    // Blanks up to the start of the next 14-column print zone (1 to 14 of them).
    void zone_step();

    // Writes the buffered bytes to the file. Raises 61 for a full disk, 57 for
    // a device failure, 75 otherwise.
    void flush();
    // Writes out the buffer and puts the file in place under its name;
    // raises as flush() does or as the rename fails (the name then keeps
    // what it held).
    void close();
    // Drops the file unwritten: the name keeps what it held.
    void discard() noexcept;

    std::int64_t size();  // flushes first
    std::int64_t blocks() const { return written_ / 128; }
    int column() const { return column_; }
    const std::string& host_path() const { return file_.final_path(); }

private:
    void append(const char* data, std::size_t n);
    // Writes bytes to the file; a failure fails the channel for good.
    void write_out(const char* data, std::size_t n);
    void write_out_gathered(iovec* parts, int count, std::size_t n);
    template <class Write>
    void write_or_fail(Write&& write, std::size_t n);
    void print_lent_part(std::string_view bytes);  // print_lent, when a new part begins
    void forget_lent() noexcept;  // no lent part is held any more
    void wrote(std::size_t n);

    host::NewFile file_;
    host::Durability durability_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    // Lent bytes printed after the buffer's, in order; the buffer keeps
    // room for all of them: used_ + lent_bytes_ <= channel_buffer_size.
    std::vector<iovec> lent_;
    std::size_t lent_bytes_ = 0;
    const char* lent_end_ = nullptr;  // the end of the last part, null when none
    InputChannel* lender_ = nullptr;  // whose buffer is lent to this channel
    friend class InputChannel;
    std::int64_t written_ = 0;  // bytes handed to this channel so far
    std::int64_t on_file_ = 0;  // bytes written to the file so far
    std::int64_t write_back_from_ = 0;  // where the disk's write-back was last started
    int column_ = 0;            // bytes >= 32 since the last carriage return, mod 256
    bool failed_ = false;       // a write failed; later writes raise again
    int failure_ = 0;
};

}  // namespace dos
