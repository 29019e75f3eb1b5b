// The carriage returns of a block of text marked in a bit map, many bytes
// per step: how an input channel finds where its lines end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace dos {

// The byte that ends the data of a text file (Ctrl-Z).
inline constexpr char ctrl_z_byte = '\x1A';

// What one marking of blocks found besides the carriage returns.
struct BlocksMarked {
    // The blocks hold a byte of value 0 or a Ctrl-Z, which line reading
    // must look for: the same pass over the bytes tells whether there is any.
    bool unusual = false;
    // Line feeds in the blocks whose byte before is not a carriage return
    // (for the first byte, the one before the blocks).
    std::size_t lone_line_feeds = 0;
};

// Sets bit i of map[k] for a carriage return at text[64 k + i], clears it
// for any other byte, for `blocks` blocks of 64 bytes; `carriage_return_before`
// says whether the byte before text[0] is one. Counting the lone line feeds
// in the same pass costs a compare a vector instead of a search a line: on
// 100 MB on one CPU, line mode with no kill text 0.118 -> 0.101 s, with 2000
// kill texts 0.154 -> 0.142 s.
using CarriageReturnMarking = BlocksMarked (*)(const char* text, std::size_t blocks, std::uint64_t* map,
                                               bool carriage_return_before);

// Every marking this processor can run: one byte at a time first, then the
// vector ones, narrowest first.
std::vector<CarriageReturnMarking> carriage_return_markings();
// The widest of them.
CarriageReturnMarking best_carriage_return_marking();

}  // namespace dos
