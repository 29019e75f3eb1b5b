// The system's command interpreter layer. It runs no shell: it parses the
// command line itself. The one command it knows is the bare directory listing
//   dir PATTERN /b > FILE
// which writes the bare names of the entries matching PATTERN (files and
// directories, hidden ones and FILE itself left out), one per line with CR LF,
// into FILE. When nothing matches, or the directory does not exist, FILE is
// created empty. Any other command writes nothing and raises 5.
#pragma once
#include <string_view>

#include "dos/dos_fs.h"

namespace dos {

void run_command(const DosFileSystem& fs, std::string_view command_line);

}  // namespace dos
