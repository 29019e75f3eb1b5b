// The number form: how a number is printed. A sign position (blank or "-"),
// the digits of a single-precision value rounded half away from zero to 7
// significant digits with trailing zeros dropped, in fixed or exponent
// notation. Whole numbers of 16/32/64 bits print as sign position and all
// their digits.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace dos {

using Single = float;

// Number to text: the number form without the blank that printing adds.
// 1 -> " 1", 12.5 -> " 12.5", 10000000 -> " 1E+07", 0.5 -> " .5".
std::string number_form(Single value);
std::string number_form(std::int64_t value);

// The longest number form ("-1.234568E+38", "-9223372036854775808") fits.
inline constexpr std::size_t number_form_capacity = 32;

// Writes the number form to `out`, which has room for number_form_capacity
// bytes, and gives its length (for the hot path: no string at all).
std::size_t write_number_form(char* out, Single value);
std::size_t write_number_form(char* out, std::int64_t value);

// The length write_number_form gives, without writing the form where that
// can be spared (a whole number from 10000000 on).
std::size_t number_form_length(Single value);

// Appends the number form to `out` (for the hot path: no allocation when
// `out` has capacity).
void append_number_form(std::string& out, Single value);
void append_number_form(std::string& out, std::int64_t value);

}  // namespace dos
