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
// take short paths: below 10000000 printed as plain integers, from there on
// rounded by integer arithmetic.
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

// A whole magnitude from 10000000 to below 2^64, whose exact expansion is
// the integer itself, rounded to 7 significant digits by integer arithmetic:
// the status fields' counts take this path after every line of a large
// file (line mode over 1 GB with no kill text, one CPU: 1.08 -> 1.02 s, user
// time 0.46 -> 0.34 s, against the general path). Its form is always in
// exponent notation (the point lies past the 7th digit).
struct LargeWhole {
    std::uint32_t lead;  // the 7 leading digits, up by one when the 8th is 5 or more
    int exponent;        // the power of ten of the first of them
    int digits;          // how many of them are left when trailing zeros go
};

bool is_large_whole(float magnitude) {
    return magnitude >= 10000000.0f && magnitude < 18446744073709551616.0f && std::trunc(magnitude) == magnitude;
}

LargeWhole large_whole(std::uint64_t magnitude) {
    LargeWhole w{0, 7, 7};
    if (magnitude < 100000000) {  // eight digits, the common count: a constant divisor
        w.lead = static_cast<std::uint32_t>((magnitude + 5) / 10);
    } else {
        std::uint64_t cut = 10;  // 10^(exponent - 6): what lies past the 7th digit
        while (magnitude / cut >= 10000000) {
            cut *= 10;
            ++w.exponent;
        }
        w.lead = static_cast<std::uint32_t>(magnitude / cut + (magnitude % cut >= cut / 2 ? 1 : 0));
    }
    if (w.lead == 10000000) {  // 99999995 becomes 1E+08: one digit more
        w.lead = 1000000;
        ++w.exponent;
    }
    for (std::uint32_t rest = w.lead; rest % 10 == 0; rest /= 10) --w.digits;
    return w;
}

// Sign position, first digit, the point and the other digits when there are
// any, "E+XX".
std::size_t form_length(const LargeWhole& w) { return 1 + (w.digits > 1 ? 1 + w.digits : 1) + 4; }

char* write_large_whole(char* p, const LargeWhole& w) {
    char d[8] = {};
    std::to_chars(d, d + sizeof d, w.lead);
    *p++ = d[0];
    if (w.digits > 1) {
        *p++ = '.';
        p = std::copy(d + 1, d + w.digits, p);
    }
    return write_exponent(p, w.exponent);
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
    if (is_large_whole(magnitude)) return write_large_whole(p, large_whole(static_cast<std::uint64_t>(magnitude)));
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

std::size_t number_form_length(Single value) {
    const float magnitude = std::fabs(value);
    if (is_large_whole(magnitude)) return form_length(large_whole(static_cast<std::uint64_t>(magnitude)));
    char form[number_form_capacity];
    return write_number_form(form, value);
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
