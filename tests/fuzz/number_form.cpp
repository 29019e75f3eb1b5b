// The number form and number items: every finite single prints as its
// exact value rounded half away from zero to seven significant digits,
// trailing zeros dropped, in fixed notation unless that needs digits beyond
// the seventh place on either side of the point (then d.ddddddE+XX), and the
// form reads back as the single nearest to the decimal it writes. Seven
// digits do not tell every single apart: the form read back may be another
// single, with another form (1.00000006E+28 prints as 1E+28, which reads
// back as 9.9999994E+27 and prints as 9.999999E+27). Whatever bytes a number
// item is read from, it gives a finite number or one of the errors 6, 13,
// 62; printing a number to a file writes its form and a blank.
//
// Control byte: bit 0 reads the data as number items; otherwise every four
// bytes are one single (and every eight one 64-bit whole number).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "errors/error.h"
#include "host/host_files.h"
#include "dos/item_reader.h"
#include "dos/number_form.h"
#include "fuzz_support.h"

namespace {

using namespace fuzz;

dos::Single read_back(const std::string& text) {
    auto channel = input_channel(text);
    return dos::read_number_item(*channel);
}

// The number form by its rule, from the C library's exact decimal expansion
// of the value (every single has one of at most 112 significant digits).
std::string form_by_rule(float value) {
    std::string form(1, value < 0 ? '-' : ' ');
    const double magnitude = std::fabs(static_cast<double>(value));
    if (magnitude == 0) return form + "0";
    char exact[200];
    std::snprintf(exact, sizeof exact, "%.120e", magnitude);  // d.ddd...de+XX
    std::string digits = std::string(1, exact[0]) + std::string(exact + 2, 6);
    int point = std::atoi(std::strchr(exact, 'e') + 1) + 1;  // value = 0.d1d2... x 10^point
    if (exact[8] >= '5') {  // the eighth digit: halfway or more goes away from zero
        int i = 6;
        while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') digits[static_cast<std::size_t>(i--)] = '0';
        if (i >= 0) {
            ++digits[static_cast<std::size_t>(i)];
        } else {
            digits = "1000000";
            ++point;
        }
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int n = static_cast<int>(digits.size());
    if (point <= 7 && n - point <= 7) {
        if (point >= n) return form + digits + std::string(static_cast<std::size_t>(point - n), '0');
        if (point >= 1)
            return form + digits.substr(0, static_cast<std::size_t>(point)) + "." +
                   digits.substr(static_cast<std::size_t>(point));
        return form + "." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    }
    form += digits.substr(0, 1);
    if (n > 1) form += "." + digits.substr(1);
    const int exponent = point - 1;
    char tail[8];
    std::snprintf(tail, sizeof tail, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return form + tail;
}

void check_form(dos::Single value) {
    const std::string form = dos::number_form(value);
    FUZZ_CHECK(form == form_by_rule(value), "seven significant digits, rounded half away from zero");
    FUZZ_CHECK(form.size() >= 2 && (form[0] == '-') == (value < 0) && (form[0] == ' ' || form[0] == '-'),
               "sign position");
    std::size_t digits = 0;
    bool exponent = false;
    for (char c : form.substr(1)) {
        if (c == 'E') exponent = true;
        if (!exponent && c >= '0' && c <= '9') ++digits;
    }
    FUZZ_CHECK(digits >= 1 && digits <= 7, "one to seven digits");

    const dos::Single again = read_back(form + "\r\n");
    FUZZ_CHECK(std::isfinite(again), "reads back as a finite number");
    FUZZ_CHECK(again == std::strtof(form.c_str(), nullptr), "reads back as the single nearest to its decimal");

    const std::filesystem::path path = scratch() / "number.txt";
    {
        dos::OutputChannel out(dos::host::NewFile::create(path.string()), dos::host::Durability::scratch);
        out.print_number(value);
        out.close();
    }
    FUZZ_CHECK(read_file(path) == form + " ", "printed to a file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const Input in = take_input(bytes, size);
    if (in.data.size() > 4096) return 0;  // nothing here grows with size
    if (in.control & 1) {
        auto channel = input_channel(in.data);
        while (!channel->at_end()) {
            const std::int64_t before = channel->consumed();
            try {
                const dos::Single value = dos::read_number_item(*channel);
                FUZZ_CHECK(std::isfinite(value), "a number item is finite");
                check_form(value);
            } catch (const dos::BasicError& e) {
                FUZZ_CHECK(e.number == dos::err::overflow || e.number == dos::err::type_mismatch ||
                               e.number == dos::err::input_past_end,
                           "errors of number items");
                if (e.number == dos::err::input_past_end) break;
            }
            FUZZ_CHECK(channel->consumed() > before, "every item moves on");
        }
        return 0;
    }
    for (std::size_t i = 0; i + 4 <= in.data.size(); i += 4) {
        float value;
        std::memcpy(&value, in.data.data() + i, 4);
        if (std::isfinite(value)) check_form(value);
    }
    for (std::size_t i = 0; i + 8 <= in.data.size(); i += 8) {
        std::int64_t whole;
        std::memcpy(&whole, in.data.data() + i, 8);
        const std::string digits = std::to_string(whole);
        FUZZ_CHECK(dos::number_form(whole) == (whole < 0 ? digits : " " + digits), "whole number form");
    }
    return 0;
}
