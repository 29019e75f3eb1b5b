// The date text and the command tail.
//
// The command tail is what DOS hands a program after its name: at most 127
// bytes up to a carriage return. Here it is built from the arguments joined
// with one blank, then read the way the programs always read it: up to a
// carriage return or a 0 byte, leading blanks dropped, a..z in upper case.
#include "dos/system_text.h"

#include <cstdio>

#include "dos/text.h"

namespace dos {

namespace {

constexpr std::size_t command_tail_limit = 127;

}  // namespace

std::string date_text(const std::tm& local) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", local.tm_mon + 1, local.tm_mday,
                  local.tm_year + 1900);
    return buf;
}

std::string date_text() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return date_text(local);
}

std::string raw_command_tail(int argc, const char* const* argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail.push_back(' ');
        tail.append(argv[i]);
    }
    return tail;
}

std::string command_tail(int argc, const char* const* argv) {
    const std::string raw = raw_command_tail(argc, argv);
    std::string_view typed = raw;
    typed = typed.substr(0, typed.find_first_of(std::string_view("\r\0", 2)));
    typed = trim_left(typed);
    return upper(typed.substr(0, command_tail_limit));
}

}  // namespace dos
