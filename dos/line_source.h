// Where a reading loop takes its lines from: an input channel (text_channel.h)
// reads them from a file; a test may hold them in memory. Each line comes as
// one value that carries everything a reader of it needs, so that nobody
// has to ask the source about a line afterwards.
#pragma once
#include <cstdint>
#include <string_view>

namespace dos {

// One line as read.
struct Line {
    // The line without its line end, bytes of value 0 left out.
    std::string_view text;
    // The line's bytes as they stand in the input, its line end included
    // (CR LF or a lone CR; none when the end of the data ended the line).
    std::string_view bytes;
    // Where `bytes` begin in the input, from its start.
    std::int64_t first_byte = 0;
    // The bytes are the text followed by CR LF: the line written with the
    // line end a written line takes is the bytes as they were read.
    bool text_then_crlf = false;

    std::int64_t end_byte() const { return first_byte + static_cast<std::int64_t>(bytes.size()); }
};

// Lines up to the end of the data (the physical end or the first Ctrl-Z),
// then the bytes behind it. The views a source gives stay valid until its
// next call.
class LineSource {
public:
    // True when no line is left.
    virtual bool at_end() = 0;
    // The next line; raises 62 when none is left.
    virtual Line next_line() = 0;
    // About how many bytes of data are left to be read.
    virtual std::int64_t data_left() = 0;
    // Once the data are at their end: the bytes from the first Ctrl-Z
    // (included) to the physical end, which lines never give, raw, a part at
    // a time; an empty view once all have been given (at once when the data
    // ended at the physical end).
    virtual std::string_view read_rest_chunk() = 0;

protected:
    ~LineSource() = default;
};

}  // namespace dos
