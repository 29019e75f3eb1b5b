// Item reading from an input channel: numbers and texts separated by commas,
// blanks and line ends, as the history records are read back.
#pragma once
#include <string>

#include "dos/text_channel.h"
#include "dos/number_form.h"

namespace dos {

// Reads one number item (blanks skipped first; 62 when the data end before a
// byte is found). Decimal with optional sign, point and E/D exponent; &H hex,
// &O or & octal; type marks ! # % & (13 when % or & does not fit); 6 when the
// value does not fit a single-precision number. An item without digits is 0.
Single read_number_item(InputChannel& in);

// Reads one text item: quoted (up to the next double quote) or unquoted (up to
// the next comma or carriage return, leading blanks and tabs and trailing
// blanks removed). 62 when the data end before a byte is found.
std::string read_text_item(InputChannel& in);

}  // namespace dos
