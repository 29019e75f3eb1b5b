// lwsplit: splits a message file into numbered part files.
#include <iostream>
#include <string_view>

#include "program/process.h"
#include "splitter/splitter.h"

namespace {

constexpr std::string_view usage =
    "usage: lwsplit MESSAGE-FILE  (splits it at its \".\" lines into numbered parts: MSGS.TXT into MSGS.001, "
    "MSGS.002, ...)\n";

}  // namespace

int main(int argc, char** argv) {
    // The run is what it always was (no file name ends with the fatal report
    // on the screen); the usage line comes after it, on standard error, or
    // on standard output when asked for with "--help".
    const bool help_asked = argc == 2 && std::string_view(argv[1]) == "--help";
    const int status = dos::run_program("LWSPLIT", argc, argv, lwsplit::run_lwsplit);
    if (help_asked) {
        std::cout << usage << std::flush;
        return std::cout ? 0 : 1;
    }
    if (argc == 1) std::cerr << usage << std::flush;
    return status;
}
