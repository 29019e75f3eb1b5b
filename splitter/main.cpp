// lwsplit: splits a message file into numbered part files.
#include <iostream>
#include <string>
#include <string_view>

#include "errors/error.h"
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
    lwsplit::UnopenedMessageFile unopened;
    const int status = dos::run_program("LWSPLIT", argc, argv,
                                        [&](dos::Runtime& rt) { lwsplit::run_lwsplit(rt, &unopened); });
    if (help_asked) {
        std::cout << usage << std::flush;
        return std::cout ? 0 : 1;
    }
    // The screen's "No RESUME" says nothing of a message file that is not
    // there: standard error names it, the host's reason and the usage.
    if (status != 0 && unopened.number != 0 && argc > 1) {
        std::string typed = argv[1];
        for (int i = 2; i < argc; ++i) typed += std::string(" ") + argv[i];
        std::cerr << "lwsplit: the message file " << typed
                  << (unopened.host_path.empty() ? "" : " (" + unopened.host_path + ")") << " cannot be opened: "
                  << dos::error_words(unopened.number, unopened.host_errno)
                  << "\n"
                  << usage << std::flush;
    }
    if (argc == 1) std::cerr << usage << std::flush;
    return status;
}
