// lwsplit: splits one message file into numbered part files at its separator
// lines (a line that, without the blanks at both ends, is "."). Part n holds
// the lines after separator n-1 up to and including separator n; the part
// opened after the last separator is deleted at the end.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "dos/number_form.h"
#include "program/process.h"

namespace lwsplit {

// The part file name: the stem, ".", and the part number in at least three
// whole decimal digits ("MSGS.001", "MSGS.012", "MSGS.1000", "MSGS.10000000").
std::string part_file_name(std::string_view stem, std::int64_t part_number);

// Why the message file could not be opened, for the words on standard error:
// its DOS error and the host's reason, and the host path it names.
struct UnopenedMessageFile {
    int number = 0;  // 0: it was opened, or no open was tried
    int host_errno = 0;
    std::string host_path;
};

void run_lwsplit(dos::Runtime& rt, UnopenedMessageFile* unopened = nullptr);

}  // namespace lwsplit
