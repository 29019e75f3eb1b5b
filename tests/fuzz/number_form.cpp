// The number form and number items: every finite single printed in its
// number form reads back as a number with the same number form; whatever
// bytes a number item is read from, it gives a finite number or one of the
// errors 6, 13, 62; printing a number to a file writes its form and a blank.
//
// Control byte: bit 0 reads the data as number items; otherwise every four
// bytes are one single (and every eight one 64-bit whole number).
#include <cmath>
#include <cstdint>
#include <cstring>

#include "dos/error.h"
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

void check_form(dos::Single value) {
    const std::string form = dos::number_form(value);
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
    FUZZ_CHECK(dos::number_form(again) == form, "number form read back and printed again");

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
