// The command interpreter layer: the bare directory listing, done here and
// never by a shell. The command line is taken apart by position only: the
// target is what follows the last ">", the pattern what stands between
// "dir" and the final "/b". Whatever the pattern holds (";", "|", "$(...)",
// quotes) is matched as a file name and nothing else.
#include "dos/interpreter.h"

#include <optional>
#include <string>

#include "dos/dos_name.h"
#include "errors/error.h"
#include "host/host_files.h"
#include "dos/text.h"

namespace dos {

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
    const auto sa = host::target_status(a), sb = host::target_status(b);
    return sa && sb && sa->same_file(*sb);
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
    // The listing is written as a new file that takes the target's name
    // when it is complete; a leftover link of that name is replaced.
    host::check_may_replace(target);
    host::NewFile out = host::NewFile::create(target);
    fs.note_created(target);
    host::write_all(out.fd(), text.data(), text.size());
    // The listing is read back at once and then deleted: it need not survive a power cut.
    out.commit(host::Durability::scratch);
}

}  // namespace dos
