// Texts the system hands the program: the date text and the command tail.
#pragma once
#include <ctime>
#include <string>

namespace dos {

// "MM-DD-YYYY" of the local system date now.
std::string date_text();
// "MM-DD-YYYY" of the given local time.
std::string date_text(const std::tm& local);

// The command tail: argv[1..] joined with one blank, read up to a carriage
// return, leading blanks dropped, a..z upper-cased, at most 127 bytes kept.
std::string command_tail(int argc, const char* const* argv);
// The same tail as typed (joined with one blank), not changed.
std::string raw_command_tail(int argc, const char* const* argv);

}  // namespace dos
