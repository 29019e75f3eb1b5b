// Code page 437, the character set of the DOS screen and of the texts in
// the files: each byte's glyph as UTF-8, for the terminal, the screen dump
// and swreport's output.
#pragma once
#include <cstdint>
#include <string_view>

namespace dos {

// The UTF-8 glyph of a code page 437 character: 32..126 ASCII, 128..255 the
// code page 437 glyphs, 1..31 and 127 the graphics (U+263A .. U+2302), 0 a blank.
std::string_view cp437_glyph(std::uint8_t ch);

}  // namespace dos
