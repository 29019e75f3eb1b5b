// The number form of a single-precision value.
//
// The value is rounded to 7 significant digits, a value halfway between two
// 7-digit values going away from zero, and trailing zeros are dropped. With
// the result written as 0.d1..dn x 10^p, the form is fixed notation when
// p <= 7 and n - p <= 7, exponent notation (d1.d2..dnE+XX) otherwise, always
// behind a sign position: a blank for zero and above, "-" below.
//
// The rounding works on the exact decimal expansion of the value (a float's
// expansion is finite): it goes up in magnitude exactly when the 8th
// significant digit is 5 or more. Library formatting to 7 digits rounds a
// halfway value to even instead: 1234566.5 would become 1234566, where the
// number form is 1234567.
//
// Counters are printed after every line of large files, so whole numbers
// below 10000000 (printed as plain integers) take a short path.
#include "dos/number_form.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace dos {

namespace {

// Significant digits of a value: value = 0.d1..dn x 10^p.
struct Digits {
    char d[8];  // d1..d8; positions beyond the value's digits hold '0'
    int p;
};

// The first 8 significant digits of a finite magnitude above zero, cut, not
// rounded.
Digits leading_digits(float magnitude) {
    Digits out;
    std::memset(out.d, '0', sizeof out.d);
    if (magnitude < 18446744073709551616.0f && std::trunc(magnitude) == magnitude) {
        // A whole number: its integer digits are its exact expansion.
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf,
                                     static_cast<unsigned long long>(magnitude));
        const std::size_t len = static_cast<std::size_t>(r.ptr - buf);
        std::memcpy(out.d, buf, len < 8 ? len : 8);
        out.p = static_cast<int>(len);
        return out;
    }
    // The exact expansion of a float has at most 112 significant digits, so
    // 121 of them are printed without any rounding.
    char buf[160];
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(magnitude),
                                 std::chars_format::scientific, 120);
    // buf: d.ddd...de[+-]XX
    out.d[0] = buf[0];
    std::memcpy(out.d + 1, buf + 2, 7);
    const char* e = static_cast<const char*>(std::memchr(buf, 'e', static_cast<std::size_t>(r.ptr - buf)));
    int exponent = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), r.ptr, exponent);
    out.p = exponent + 1;
    return out;
}

char* write_exponent(char* p, int exponent) {
    *p++ = 'E';
    *p++ = exponent < 0 ? '-' : '+';
    const int size = exponent < 0 ? -exponent : exponent;
    if (size >= 100) *p++ = static_cast<char>('0' + size / 100);
    *p++ = static_cast<char>('0' + size / 10 % 10);
    *p++ = static_cast<char>('0' + size % 10);
    return p;
}

// Writes the number form of v into buf; returns the end.
char* write_form(char* buf, float v) {
    char* p = buf;
    if (std::isnan(v)) {
        std::memcpy(p, " NAN", 4);
        return p + 4;
    }
    *p++ = (v < 0) ? '-' : ' ';
    const float magnitude = std::fabs(v);
    if (magnitude < 10000000.0f) {
        const auto whole = static_cast<std::int32_t>(magnitude);
        if (static_cast<float>(whole) == magnitude)  // zero and -0 included
            return std::to_chars(p, p + 8, whole).ptr;
    }
    if (std::isinf(v)) {
        std::memcpy(p, "INF", 3);
        return p + 3;
    }

    Digits digits = leading_digits(magnitude);
    if (digits.d[7] >= '5') {
        int i = 6;
        while (i >= 0 && digits.d[i] == '9') digits.d[i--] = '0';
        if (i >= 0) {
            ++digits.d[i];
        } else {  // 9999999.5 becomes 10000000: one digit more
            digits.d[0] = '1';
            ++digits.p;
        }
    }
    int n = 7;
    while (n > 1 && digits.d[n - 1] == '0') --n;
    const char* d = digits.d;
    const int point = digits.p;

    if (point <= 7 && n - point <= 7) {
        if (point >= n) {
            p = std::copy(d, d + n, p);
            p = std::fill_n(p, point - n, '0');
        } else if (point >= 1) {
            p = std::copy(d, d + point, p);
            *p++ = '.';
            p = std::copy(d + point, d + n, p);
        } else {
            *p++ = '.';
            p = std::fill_n(p, -point, '0');
            p = std::copy(d, d + n, p);
        }
        return p;
    }
    *p++ = d[0];
    if (n > 1) {
        *p++ = '.';
        p = std::copy(d + 1, d + n, p);
    }
    return write_exponent(p, point - 1);
}

}  // namespace

std::size_t write_number_form(char* out, Single value) {
    return static_cast<std::size_t>(write_form(out, value) - out);
}

std::size_t write_number_form(char* out, std::int64_t value) {
    char* p = out;
    if (value >= 0) *p++ = ' ';  // to_chars writes the "-" itself
    return static_cast<std::size_t>(std::to_chars(p, out + number_form_capacity, value).ptr - out);
}

void append_number_form(std::string& out, Single value) {
    char buf[number_form_capacity];
    out.append(buf, write_number_form(buf, value));
}

void append_number_form(std::string& out, std::int64_t value) {
    char buf[number_form_capacity];
    out.append(buf, write_number_form(buf, value));
}

std::string number_form(Single value) {
    std::string out;
    append_number_form(out, value);
    return out;
}

std::string number_form(std::int64_t value) {
    std::string out;
    append_number_form(out, value);
    return out;
}

}  // namespace dos
