// The command interpreter layer: the bare directory listing, done here and
// never by a shell. The command line is taken apart by position only: the
// target is what follows the last ">", the pattern what stands between
// "dir" and the final "/b". Whatever the pattern holds (";", "|", "$(...)",
// quotes) is matched as a file name and nothing else.
#include "conventions/interpreter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "conventions/dos_name.h"
#include "conventions/error.h"
#include "conventions/text.h"

namespace conv {

namespace {

struct DirCommand {
    std::string pattern;
    std::string target;
};

std::optional<DirCommand> parse_dir_command(std::string_view line) {
    const std::size_t redirect = line.rfind('>');
    if (redirect == std::string_view::npos) return std::nullopt;
    const std::string_view target = trim(line.substr(redirect + 1));
    const std::string_view command = trim(line.substr(0, redirect));
    // "dir", at least one blank, the pattern, at least one blank, "/b".
    if (target.empty() || command.size() < 7) return std::nullopt;
    if (!equal_ignoring_case(command.substr(0, 3), "dir") || command[3] != ' ') return std::nullopt;
    if (!equal_ignoring_case(command.substr(command.size() - 2), "/b") ||
        command[command.size() - 3] != ' ')
        return std::nullopt;
    const std::string_view pattern = trim(command.substr(4, command.size() - 7));
    if (pattern.empty()) return std::nullopt;
    return DirCommand{std::string(pattern), std::string(target)};
}

// The directory part of a pattern as a name of its own: "C:\NEWS\*.dlu"
// gives "C:\NEWS\", "D:*.dlu" gives "D:", "*.dlu" gives ".".
std::string directory_of(std::string_view pattern) {
    const std::size_t separator = pattern.find_last_of("\\/");
    if (separator != std::string_view::npos) return std::string(pattern.substr(0, separator + 1));
    if (pattern.size() >= 2 && pattern[1] == ':') return std::string(pattern.substr(0, 2));
    return ".";
}

bool same_file(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

void write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            raise_error(error_for_errno(e));
        }
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

void run_command(const DosFileSystem& fs, std::string_view command_line) {
    const std::optional<DirCommand> command = parse_dir_command(trim(command_line));
    if (!command) raise_error(err::illegal_function_call);

    const std::string target = fs.resolve_for_create(command->target);
    const std::string target_name = target.substr(target.find_last_of('/') + 1);
    const std::vector<std::string> names = fs.listing(command->pattern);

    std::string text;
    std::optional<std::string> directory;
    for (const auto& name : names) {
        if (name == target_name) {
            // Only an entry under the target's own name can be the target.
            if (!directory) {
                try {
                    directory = fs.resolve_existing(directory_of(command->pattern));
                } catch (const BasicError&) {
                    directory = "";
                }
            }
            const std::string path = *directory == "/" ? "/" + name : *directory + "/" + name;
            if (same_file(path, target)) continue;
        }
        text += name;
        text += "\r\n";
    }

    // A target without write permission is read-only and stays as it is; a
    // target that is no ordinary file (a named pipe would hold the program
    // up) may not be written either.
    struct stat st;
    if (::stat(target.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR)))
        raise_error(err::path_file_access_error);
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) raise_error(error_for_errno(errno));
    write_all(fd, text);
    if (::close(fd) != 0) raise_error(error_for_errno(errno));
}

}  // namespace conv
