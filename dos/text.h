// Text operations on byte strings of code page 437 characters. Positions
// count from 1; a count, start or length out of range raises error 5.
// Texts have no length limit.
#pragma once
#include <string>
#include <string_view>

namespace dos {

// Position (from 1) of the first occurrence of `sought` in `text` at or after
// `start`, or 0. Searching for "" gives `start` when it is not beyond the end
// of the text, else 0; searching within "" gives 0. start < 1 raises 5.
long instr(long start, std::string_view text, std::string_view sought);

std::string left(std::string_view text, long n);    // n < 0 raises 5
// Bytes from `start` on, at most `length`; start < 1 or length < 0 raises 5.
std::string mid(std::string_view text, long start, long length);
std::string mid(std::string_view text, long start);  // to the end

// Trimming removes blanks (32) only.
std::string_view trim_left(std::string_view text);
std::string_view trim_right(std::string_view text);
std::string_view trim(std::string_view text);

// Only a..z / A..Z change.
std::string upper(std::string_view text);
std::string lower(std::string_view text);
inline char upper_char(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
inline char lower_char(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

}  // namespace dos
