// Text operations: search, leftmost/rightmost/substring, trimming, letter
// case, comparison and blanks. Texts are plain byte strings; positions count
// from 1, and a negative count or a start below 1 is error 5.
#include "dos/text.h"

#include <algorithm>

#include "errors/error.h"

namespace dos {

namespace {

// Callers must have refused negative values first: -1 would turn into the largest size.
std::size_t to_size(long n) { return static_cast<std::size_t>(n); }

}  // namespace

long instr(long start, std::string_view text, std::string_view sought) {
    if (start < 1) raise_error(err::illegal_function_call);
    if (text.empty()) return 0;
    // Also keeps the search for "" below from returning a position past the end: in "ABC", start 4
    // gives 0.
    if (to_size(start) > text.size()) return 0;
    if (sought.empty()) return start;
    // Positions shift by one each way: looking for "AB" in "ABAB" from 2 searches from index 1,
    // finds index 2 and returns 3.
    const std::size_t at = text.find(sought, to_size(start - 1));
    return at == std::string_view::npos ? 0 : static_cast<long>(at) + 1;
}

std::string left(std::string_view text, long n) {
    if (n < 0) raise_error(err::illegal_function_call);
    // substr cuts an overlong count to what is there, so n = 9 on "ABC" gives "ABC".
    return std::string(text.substr(0, to_size(n)));
}

std::string mid(std::string_view text, long start, long length) {
    if (start < 1 || length < 0) raise_error(err::illegal_function_call);
    // Without this test a start far past the end would make substr throw std::out_of_range instead
    // of giving an empty text.
    if (to_size(start) > text.size()) return {};
    return std::string(text.substr(to_size(start - 1), to_size(length)));
}

std::string mid(std::string_view text, long start) {
    if (start < 1) raise_error(err::illegal_function_call);
    if (to_size(start) > text.size()) return {};
    return std::string(text.substr(to_size(start - 1)));
}

std::string_view trim_left(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    // The result is a view into the caller's bytes, so it is valid only as long as they are.
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

std::string_view trim_right(std::string_view text) {
    const std::size_t last = text.find_last_not_of(' ');
    // The index of the last kept byte plus one is the length: "AB  " has last = 1 and keeps 2
    // bytes.
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

std::string_view trim(std::string_view text) { return trim_right(trim_left(text)); }

std::string upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), upper_char);
    return out;
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lower_char);
    return out;
}

}  // namespace dos
