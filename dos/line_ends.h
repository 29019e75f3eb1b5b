// The carriage returns of a block of text marked in a bit map, many bytes
// per step: how an input channel finds where its lines end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace dos {

// The byte that ends the data of a text file (Ctrl-Z).
inline constexpr char ctrl_z_byte = '\x1A';

// Sets bit i of map[k] for a carriage return at text[64 k + i], clears it
// for any other byte, for `blocks` blocks of 64 bytes. True when the blocks
// hold a byte of value 0 or a Ctrl-Z, which line reading must look for:
// the same pass over the bytes tells whether there is any.
using CarriageReturnMarking = bool (*)(const char* text, std::size_t blocks, std::uint64_t* map);

// Every marking this processor can run: one byte at a time first, then the
// vector ones, narrowest first.
std::vector<CarriageReturnMarking> carriage_return_markings();
// The widest of them.
CarriageReturnMarking best_carriage_return_marking();

}  // namespace dos
