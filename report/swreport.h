// The swreport program: its command line, the report built inside a runtime
// whose console is never drawn, a printer, and the exit status (0 report
// written, 1 a file the report needs cannot be read, 2 usage error).
#pragma once

namespace swreport {
int run(int argc, const char* const* argv);
}  // namespace swreport
