// Starting a program in place of this one. The file is run as it is named:
// no shell reads the arguments and no search path is tried, so nothing of
// the command line is ever taken for a command.
#include "program/exec_program.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "dos/error.h"

namespace dos {

void exec_program(const std::string& host_path, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(host_path.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // What is still buffered would be lost with this process image.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);

    ::execv(host_path.c_str(), argv.data());
    switch (errno) {
        case ENOENT: raise_error(err::file_not_found);
        case EMFILE:
        case ENFILE: raise_error(err::too_many_files);
        default: raise_error(err::path_file_access_error);  // EACCES, ENOEXEC, EPERM, ...
    }
}

}  // namespace dos
