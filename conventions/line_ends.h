// The carriage returns of a block of text marked in a bit map, many bytes
// per step: how an input channel finds where its lines end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace conv {

// Sets bit i of map[k] for a carriage return at text[64 k + i], clears it
// for any other byte, for `blocks` blocks of 64 bytes.
using CarriageReturnMarking = void (*)(const char* text, std::size_t blocks, std::uint64_t* map);

// Every marking this processor can run: one byte at a time first, then the
// vector ones, narrowest first.
std::vector<CarriageReturnMarking> carriage_return_markings();
// The widest of them.
CarriageReturnMarking best_carriage_return_marking();

}  // namespace conv
