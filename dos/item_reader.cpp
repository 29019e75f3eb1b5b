// Item reading: numbers and texts taken one item at a time from an input
// channel, the way records written with commas and blanks are read back.
//
// Every item starts with blanks skipped; the end of the data at that point is
// error 62. A number item runs to a comma, blank or carriage return; a text
// item is either quoted (to the closing double quote, line ends and commas
// kept) or unquoted (to a comma or carriage return, line feeds dropped).
// After the item its separator is taken: a comma, or a carriage return with
// the line feed after it; after a closing quote or the blank that ended a
// number, blanks are passed over first and any other byte is left in place
// for the next read.
#include "dos/item_reader.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <system_error>

#include "errors/error.h"

namespace dos {

namespace {

constexpr int cr = 13;
constexpr int lf = 10;

// Skips the blanks before an item; returns the first byte of the item.
int skip_to_item(InputChannel& in) {
    int c;
    while ((c = in.peek()) == ' ') in.advance();
    if (c < 0) raise_error(err::input_past_end);
    return c;
}

// Takes the separator that ends an item: a comma, or a carriage return
// together with a line feed directly after it. Any other byte stays.
void take_separator(InputChannel& in) {
    const int c = in.peek();
    if (c == ',') {
        in.advance();
    } else if (c == cr) {
        in.advance();
        if (in.peek() == lf) in.advance();
    }
}

void skip_blanks_then_separator(InputChannel& in) {
    while (in.peek() == ' ') in.advance();
    take_separator(in);
}

bool is_type_mark(char c) { return c == '!' || c == '#' || c == '%' || c == '&'; }

bool fits_16_bits(double v) { return v >= -32768.0 && v <= 32767.0; }

// &H (hexadecimal), &O or & alone (octal), the text after the "&" given.
// Up to four hex digits are a 16-bit whole number (&HFFFF is -1), longer ones
// a 32-bit one; the & type mark makes it 32 bits at once (&HFFFF& is 65535).
Single parse_radix(std::string_view s) {
    std::size_t i = 0;
    unsigned base = 8;
    if (i < s.size() && (s[i] == 'H' || s[i] == 'h')) {
        base = 16;
        ++i;
    } else if (i < s.size() && (s[i] == 'O' || s[i] == 'o')) {
        ++i;
    }
    std::uint64_t value = 0;
    bool any_digit = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        unsigned digit;
        if (c >= '0' && c <= '9') digit = unsigned(c - '0');
        else if (c >= 'A' && c <= 'F') digit = unsigned(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f') digit = unsigned(c - 'a' + 10);
        else break;
        if (digit >= base) break;
        any_digit = true;
        value = value * base + digit;
        if (value > 0xFFFFFFFFu) raise_error(err::overflow);
    }
    if (!any_digit) return 0;
    const char mark = i < s.size() && is_type_mark(s[i]) ? s[i] : '\0';
    std::int64_t whole;
    if (mark != '&' && value <= 0xFFFFu) whole = static_cast<std::int16_t>(value);
    else whole = static_cast<std::int32_t>(value);
    if (mark == '%' && !fits_16_bits(static_cast<double>(whole))) raise_error(err::type_mismatch);
    return static_cast<Single>(whole);
}

// A decimal number: sign, digits with a point, exponent E or D with sign and
// digits, then perhaps a type mark. Reading stops at the first byte that
// cannot continue the number.
Single parse_decimal(std::string_view s) {
    // The number is gathered as [-]digits[.digits][e[-]digits] for from_chars.
    std::string text;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-') text.push_back('-');
        ++i;
    }
    bool any_digit = false;
    bool point = false;
    // Place of the first significant digit relative to the point, for telling
    // a value too large from one too small when from_chars refuses it.
    long place = 0;
    bool significant = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            any_digit = true;
            if (c != '0') significant = true;
            if (!point && significant) ++place;
            if (point && !significant) --place;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
        text.push_back(c);
    }
    if (!any_digit) return 0;

    bool exponent = false;
    long exponent_value = 0;
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
        exponent = true;
        ++i;
        bool negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
            // Far beyond any float's range; more digits change nothing.
            if (exponent_value < 100000) exponent_value = exponent_value * 10 + (s[i] - '0');
        }
        if (negative) exponent_value = -exponent_value;
        text.push_back('e');
        text.append(std::to_string(exponent_value));
    }
    const char mark = i < s.size() && is_type_mark(s[i]) ? s[i] : '\0';

    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (mark == '%') {
        double v = 0;
        const auto r = std::from_chars(first, last, v);
        if (r.ec != std::errc() || !fits_16_bits(v) || v != std::trunc(v))
            raise_error(err::type_mismatch);
    } else if (mark == '&') {
        if (point || exponent) raise_error(err::type_mismatch);
        double v = 0;
        const auto r = std::from_chars(first, last, v);
        if (r.ec != std::errc() || v < -2147483648.0 || v > 2147483647.0) raise_error(err::overflow);
    }

    Single value = 0;
    const auto r = std::from_chars(first, last, value);
    if (r.ec == std::errc::result_out_of_range) {
        if (significant && place + exponent_value > 0) raise_error(err::overflow);
        return 0;  // too small for a single: it reads as 0
    }
    return value;
}

Single parse_number(std::string_view item) {
    std::size_t i = 0;
    while (i < item.size() && (item[i] == '\t' || item[i] == '\n')) ++i;
    item.remove_prefix(i);
    if (!item.empty() && item[0] == '&') return parse_radix(item.substr(1));
    return parse_decimal(item);
}

// Quoted text: every byte up to the closing double quote (the opening one
// already taken), or to the end of the data.
std::string read_quoted(InputChannel& in) {
    std::string item;
    for (int c; (c = in.peek()) >= 0;) {
        in.advance();
        if (c == '"') {
            skip_blanks_then_separator(in);
            break;
        }
        if (c != 0) item.push_back(static_cast<char>(c));
    }
    return item;
}

// Unquoted text: up to a comma or a carriage return, or to the end of the
// data. A line feed is dropped and does not end the item, and neither does a
// carriage return directly after it.
std::string read_unquoted(InputChannel& in) {
    std::string item;
    bool after_line_feed = false;
    for (int c; (c = in.peek()) >= 0 && c != ',' && (c != cr || after_line_feed);) {
        in.advance();
        if (c == 0) continue;
        after_line_feed = c == lf;
        if (c == lf || c == cr) continue;
        item.push_back(static_cast<char>(c));
    }
    take_separator(in);

    const std::size_t start = item.find_first_not_of(" \t");
    if (start == std::string::npos) return {};
    if (item[start] == '"') {
        // Behind tabs a double quote still opens a quoted text, but only
        // within the bytes of this item, and nothing is trimmed from its end.
        const std::size_t close = item.find('"', start + 1);
        const std::size_t end = close == std::string::npos ? item.size() : close;
        return item.substr(start + 1, end - start - 1);
    }
    const std::size_t end = item.find_last_not_of(' ');
    return item.substr(start, end + 1 - start);
}

}  // namespace

Single read_number_item(InputChannel& in) {
    skip_to_item(in);
    std::string item;
    for (int c; (c = in.peek()) >= 0 && c != ',' && c != ' ' && c != cr; in.advance()) {
        if (c != 0) item.push_back(static_cast<char>(c));
    }
    // A number that does not fit fails here, with the item read and its
    // separator still in place.
    const Single value = parse_number(item);
    skip_blanks_then_separator(in);
    return value;
}

std::string read_text_item(InputChannel& in) {
    if (skip_to_item(in) == '"') {
        in.advance();
        return read_quoted(in);
    }
    return read_unquoted(in);
}

}  // namespace dos
