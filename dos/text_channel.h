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
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "dos/line_ends.h"
#include "dos/line_source.h"
#include "host/file_batch.h"
#include "host/host_files.h"
#include "dos/number_form.h"

namespace dos {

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
    std::size_t size() const { return size_; }
    char back() const { return data_[size_ - 1]; }
    void append(const char* p, std::size_t n);
    std::string_view view() const { return {data_, size_}; }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

class InputChannel final : public LineSource {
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

    // Line reading (line_source.h): the next line. A carriage return ends a
    // line (a directly following line feed is consumed with it) unless it
    // directly follows a line feed of the line; bytes of value 0 are left
    // out of its text; the end of the data ends the last line. Raises 62
    // when no byte is left. The views stay valid until the next operation
    // on this channel. Always inlined: it is the reading loop's step for
    // every line.
    [[gnu::always_inline]] Line next_line() override {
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
                const Line line{{b + begin_, cr - begin_}, {b + begin_, used}, consumed_, true};
                begin_ += used;
                consumed_ += static_cast<std::int64_t>(used);
                return line;
            }
        }
        return next_other_line();
    }
    // The text of the next line alone.
    std::string_view read_line() { return next_line().text; }

    // The next run of raw data bytes (up to the end of the data), or an empty
    // view at the end. For copying a file byte for byte.
    std::string_view read_chunk();
    // The bytes behind the data (line_source.h).
    std::string_view read_rest_chunk() override;

    // End-of-file test: true when no further byte can be read.
    bool at_end() override { return begin_ == end_ && !fill(); }
    std::int64_t data_left() override { return size() - consumed_; }

    std::int64_t size() const;      // length of the file in bytes
    std::int64_t consumed() const { return consumed_; }

    const std::string& host_path() const { return host_path_; }
    // How many line feeds not preceded by a carriage return the data read so
    // far holds (up to a Ctrl-Z): such a line feed ends no line, which a file
    // from a Unix tool does not expect, so the user is told.
    std::int64_t lone_line_feeds() const { return lone_line_feeds_; }

    // Locks the file against writers that take a flock or a POSIX lock
    // (host::lock_against_writers), held until the channel is closed; waits
    // at most `wait`, false when not had.
    bool lock(std::chrono::milliseconds wait, const host::Lock::Waiting& between_tries);
    // Whether the file is still what was read of it: no byte has been added
    // since the reading reached its physical end, none written in place
    // since the lock was taken or the reading began (its modification and
    // change times are as they were then), and `path` still names it.
    bool unchanged_since_read(const std::string& path) const;
    // Once another file has taken the name of this one (locked): writers
    // that opened this file before and wait for its lock are let through,
    // and what they appended past the bytes read is appended to `to_path`
    // under its own lock (host/late_writers.h). The count of bytes carried.
    std::int64_t carry_late_appends(const std::string& to_path, std::chrono::milliseconds wait,
                                    const host::Lock::Waiting& between_tries);

private:
    bool fill();  // refills the buffer; false at the physical end
    void count_lone_line_feeds();  // over the data of the refill just made
    // Reads the next bytes of the file into the buffer: their count, 0 at
    // the physical end. Raises 57 or 72 for a failed read.
    std::size_t read_block();
    Line next_other_line();  // next_line, for every other line
    // next_other_line for a line that is not whole in the buffer or held
    // 0 bytes: gathered in line_ (and its bytes in raw_) across refills.
    Line gathered_line();
    // Marks the carriage returns among the data in cr_map_; true when the
    // blocks marked hold a 0 byte or a Ctrl-Z.
    bool map_carriage_returns();
    // The buffer index of the first carriage return at or after `from`
    // among the data, end_ when there is none.
    [[gnu::always_inline]] std::size_t next_carriage_return(std::size_t from) {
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
    char* buffer_;  // own_buffer_'s bytes
    std::size_t begin_ = 0;  // next unread byte in buffer_
    std::size_t end_ = 0;    // one past the last valid byte in buffer_
    bool end_of_data_ = false;  // physical end or Ctrl-Z met
    bool zero_bytes_ = false;   // the buffer holds a byte of value 0
    std::int64_t read_ = 0;     // bytes read from the file so far
    std::int64_t lone_line_feeds_ = 0;
    char last_data_byte_ = 0;  // the last byte of data of the refill before
    std::optional<host::Status> as_read_;  // the file when locked, or when its reading began
    std::int64_t buffer_offset_ = -1;  // file offset of buffer_[0] while it holds data, else -1
    std::int64_t ctrl_z_at_ = -1;  // file offset of the first Ctrl-Z, once met
    std::size_t rest_begin_ = 0;   // the rest's bytes still in buffer_: [rest_begin_, rest_end_)
    std::size_t rest_end_ = 0;
    std::int64_t consumed_ = 0;
    // One bit for each carriage return among the data in buffer_ (bit i of
    // word k for buffer_[64 k + i]), made as a refill brings the data.
    std::unique_ptr<std::uint64_t[]> cr_map_;
    bool cr_map_made_ = false;
    CarriageReturnMarking mark_carriage_returns_;
    std::size_t lone_line_feeds_marked_ = 0;  // by the last marking, over its whole blocks
    LineBuffer line_;  // holds a line that spans buffer refills or held 0 bytes
    LineBuffer raw_;   // its bytes as read, when they differ from its text and line end
};

class OutputChannel {
public:
    // Takes over a new file; `durability` says what its close must ensure.
    OutputChannel(host::NewFile file, host::Durability durability);
    ~OutputChannel();  // drops the file unwritten unless it was closed: the name keeps what it held
    OutputChannel(const OutputChannel&) = delete;
    OutputChannel& operator=(const OutputChannel&) = delete;

    // A text item, byte for byte. The output column counts the bytes of 32
    // and above since the last carriage return, in 8 bits: counted from the
    // end back to that carriage return, so that a line with its line end
    // costs two steps.
    void print(std::string_view text) {
        unsigned count = 0;
        std::size_t from = text.size();
        for (; from > 0 && text[from - 1] != '\r'; --from) count += static_cast<unsigned char>(text[from - 1]) >= 32;
        const unsigned before = from > 0 ? 0u : static_cast<unsigned>(column_);
        column_ = static_cast<int>((before + count) & 0xFF);
        append(text.data(), text.size());
    }
    // A line's bytes that end in CR LF, byte for byte: the output column is
    // 0 after them, whatever they hold.
    void print_ending_in_crlf(std::string_view bytes) {
        append(bytes.data(), bytes.size());
        column_ = 0;
    }
    // A number: its number form followed by one blank.
    void print_number(Single value);
    // The line end: carriage return, line feed.
    void line_end();
    // A text followed by the line end (the hot path of the filters).
    void print_line(std::string_view text);
    // Blanks up to the start of the next 14-column print zone (1 to 14 of them).
    void zone_step();
    // Counts `bytes` of whole lines, each ended by CR LF, as printed without
    // taking them: for a file that goes nowhere (host::NewFile::nowhere),
    // whose bytes nobody reads, so that they need not be gathered first.
    void pass_lines(std::int64_t bytes) {
        on_file_ += bytes;
        column_ = 0;
    }

    // Writes the buffered bytes to the file. Raises 61 for a full disk, 57 for
    // a device failure, 75 otherwise.
    void flush();
    // Writes out the buffer and puts the file in place under its name;
    // raises as flush() does or as the rename fails (the name then keeps
    // what it held).
    void close();
    // Writes out the buffer and hands the complete file to a batch, which
    // puts it in place with others (host/file_batch.h); raises as flush()
    // does (the name then keeps what it held).
    void close_into(host::FileBatch& batch);
    std::int64_t size();  // flushes first
    // Every byte printed so far, written out or not (also for a file that
    // goes nowhere, host::NewFile::nowhere).
    std::int64_t bytes_printed() const { return on_file_ + static_cast<std::int64_t>(used_); }
    int column() const { return column_; }
    const std::string& host_path() const { return file_.final_path(); }
    // The file stays mode 0600 when it takes its name (host::NewFile).
    void stay_private() { file_.stay_private(); }

private:
    // Bytes into the buffer; what does not fit, or a channel whose write
    // failed, is left to append_past_buffer().
    void append(const char* data, std::size_t n) {
        if (!failed_ && n != 0 && n <= channel_buffer_size - used_) {
            std::memcpy(buffer_.get() + used_, data, n);
            used_ += n;
            return;
        }
        append_past_buffer(data, n);
    }
    void append_past_buffer(const char* data, std::size_t n);
    // Flushes what is buffered; when that fails, the new file goes and its
    // name keeps what it held.
    void flush_or_discard();
    // Writes bytes to the file; a failure fails the channel for good.
    void write_out(const char* data, std::size_t n);
    void wrote(std::size_t n);

    host::NewFile file_;
    host::Durability durability_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    std::int64_t on_file_ = 0;  // bytes written to the file so far
    std::int64_t write_back_from_ = 0;  // where the disk's write-back was last started
    int column_ = 0;            // bytes >= 32 since the last carriage return, mod 256
    bool failed_ = false;       // a write failed; later writes raise again
    int failure_ = 0;
};

}  // namespace dos
