// Line reading of any bytes: every line and every consumed count as the text
// file rules give them, each line's bytes as they stand in the file, the end
// of the data where they put it, error 62 after it; and the raw chunks,
// which copy a file byte for byte, end at the same place.
//
// Control byte: bit 0 reads through peek()/advance() before the first line
// (a look ahead must consume nothing).
#include <cstdint>

#include "errors/error.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    using namespace fuzz;
    const Input in = take_input(bytes, size);
    const ModelLines model = model_lines(in.data);

    auto channel = input_channel(in.data);
    if (in.control & 1) {
        const int first = channel->peek();
        FUZZ_CHECK(first == channel->peek() && channel->consumed() == 0, "a look ahead consumes nothing");
        FUZZ_CHECK((first < 0) == model.lines.empty(), "end of data at the start");
    }
    std::size_t first = 0;
    for (std::size_t i = 0; i < model.lines.size(); ++i) {
        FUZZ_CHECK(!channel->at_end(), "end of file before the last line");
        const dos::Line line = channel->next_line();
        FUZZ_CHECK(line.text == model.lines[i], "line text");
        const auto consumed = static_cast<std::int64_t>(model.ends[i]);
        FUZZ_CHECK(channel->consumed() == consumed, "bytes consumed");
        FUZZ_CHECK(line.first_byte == static_cast<std::int64_t>(first) && line.end_byte() == consumed,
                   "where the line's bytes stand");
        FUZZ_CHECK(line.bytes == std::string_view(in.data).substr(first, model.ends[i] - first), "the line's bytes");
        FUZZ_CHECK(line.text_then_crlf == (line.bytes == model.lines[i] + "\r\n"), "text and CR LF");
        first = model.ends[i];
    }
    FUZZ_CHECK(channel->at_end(), "end of file after the last line");
    int error = 0;
    try {
        channel->read_line();
    } catch (const dos::BasicError& e) {
        error = e.number;
    }
    FUZZ_CHECK(error == dos::err::input_past_end, "a line read past the end raises 62");

    auto raw = input_channel(in.data);
    std::string copied;
    for (std::string_view chunk = raw->read_chunk(); !chunk.empty(); chunk = raw->read_chunk()) copied += chunk;
    FUZZ_CHECK(copied == in.data.substr(0, in.data.find('\x1A')), "raw copy up to the first Ctrl-Z");
    return 0;
}
