// Starting a program in place of this one. The file is run as it is named:
// no shell reads the arguments and no search path is tried, so nothing of
// the command line is ever taken for a command.
//
// A DOS reader runs inside a DOS emulator. Each "-c" command goes to the
// emulator as one argument of its own, but inside it becomes a line of its
// start-up batch, read by its command shell. So that every command means
// exactly what it says there:
// - a control byte (a line break above all, which would end the line and
//   begin another command) is never given: the start is refused (64, for
//   the command tail 5); a tab in the tail is text and stays;
// - "%" would be taken for a batch variable ("%PATH%"): it is doubled, the
//   batch form of one "%";
// - a host directory is mounted in double quotes, within which blanks and
//   "<", ">" and "|" are plain text; a double quote in it cannot be given at
//   all, and is refused (64);
// - the reader's directory and file name are given as DOS names, each part
//   a name of eight characters and an extension of three of the DOS name
//   characters; a part the emulator would know under another name (a long
//   name, a blank) is refused (64);
// - the command tail is given as typed, but a "<", ">" or "|" in it would
//   send the reader's input or output to a file on the DOS side or through
//   a pipe: such a tail is refused (5). A DOS program sees at most 126
//   bytes of its tail; the emulator cuts a longer one, as DOS does.
#include "program/exec_program.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "dos/dos_fs.h"
#include "host/host_files.h"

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

ProgramKind program_kind_of(std::string_view first_bytes) {
    if (first_bytes.starts_with("MZ") || first_bytes.starts_with("ZM")) return ProgramKind::dos;
    if (first_bytes.starts_with("\x7F" "ELF") || first_bytes.starts_with("#!")) return ProgramKind::host;
    return ProgramKind::dos;
}

ProgramKind program_kind(const std::string& host_path) {
    char head[4];
    std::size_t got = 0;
    try {
        const int fd = host::open_for_reading(host_path);
        try {
            while (got < sizeof head) {
                const std::size_t n = host::read_some(fd, head + got, sizeof head - got);
                if (n == 0) break;
                got += n;
            }
        } catch (const BasicError&) {
            host::close_quietly(fd);
            return ProgramKind::host;
        }
        host::close_quietly(fd);
    } catch (const BasicError&) {
        return ProgramKind::host;
    }
    return program_kind_of(std::string_view(head, got));
}

EmulatorSetting EmulatorSetting::from_environment() {
    EmulatorSetting setting;
    const char* name = std::getenv("SIFTWEED_DOS_EMULATOR");
    if (name && *name) setting.name = name;
    if (const char* path = std::getenv("PATH")) setting.search_path = path;
    return setting;
}

namespace {

// Where a name is looked for when PATH is not set.
constexpr std::string_view default_search_path = "/usr/local/bin:/usr/bin:/bin";

[[noreturn]] void refuse(int number, std::string words) {
    StartRefused refused;
    refused.number = number;
    refused.words = std::move(words);
    throw refused;
}

}  // namespace

std::string find_emulator(const EmulatorSetting& setting) {
    const std::string& name = setting.name;
    if (name.find('/') != std::string::npos) {
        if (!host::target_status(name))
            refuse(err::file_not_found, "the DOS emulator " + name + " that SIFTWEED_DOS_EMULATOR names does not exist");
        return name;
    }
    const std::string path = setting.search_path.value_or(std::string(default_search_path));
    std::size_t from = 0;
    while (from <= path.size()) {
        std::size_t to = path.find(':', from);
        if (to == std::string::npos) to = path.size();
        const std::string dir = path.substr(from, to - from);
        from = to + 1;
        if (dir.empty() || dir.front() != '/') continue;
        const std::string candidate = dir.back() == '/' ? dir + name : dir + "/" + name;
        if (host::may_execute(candidate)) return candidate;
    }
    refuse(err::file_not_found, "no DOS emulator \"" + name +
                                    "\" is in the directories of PATH (" + path +
                                    "); SIFTWEED_DOS_EMULATOR names the emulator to start");
}

DosSession dos_session_of(const std::string& reader_path, const DosFileSystem& fs,
                          const std::vector<std::string>& args) {
    DosSession session;
    session.drive_roots = fs.drive_roots();
    for (const auto& [letter, root] : session.drive_roots)
        session.drive_directories[letter] = fs.current_directory(letter).value_or("\\");
    session.current_drive = fs.current_drive();
    const std::size_t slash = reader_path.find_last_of('/');
    session.program = slash == std::string::npos ? reader_path : reader_path.substr(slash + 1);
    for (const std::string& a : args) session.tail += " " + a;
    return session;
}

namespace {

bool is_control(unsigned char c) { return c < 32 || c == 127; }

// The characters of a DOS name besides letters, digits and bytes above 127.
constexpr std::string_view dos_name_marks = "!#$%&'()-@^_`{}~";

bool is_dos_name_char(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 128 ||
           dos_name_marks.find(static_cast<char>(c)) != std::string_view::npos;
}

// A name of one to eight characters, with an extension of one to three.
bool is_dos_name(std::string_view part) {
    const std::size_t dot = part.find('.');
    const std::string_view base = part.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? std::string_view() : part.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (dot != std::string_view::npos && ext.empty()) return false;
    for (std::string_view piece : {base, ext})
        for (char c : piece)
            if (!is_dos_name_char(static_cast<unsigned char>(c))) return false;
    return true;
}

// "%" doubled: the batch line's form of the text.
std::string batch_text(std::string_view text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

std::string mount_command(char letter, const std::string& root) {
    for (char c : root)
        if (is_control(static_cast<unsigned char>(c)) || c == '"')
            refuse(err::bad_file_name, "the host directory " + root + " of drive " + std::string(1, letter) +
                                           ": holds a control character or a double quote, which the DOS "
                                           "emulator's mount command cannot be given");
    return "mount " + std::string(1, letter) + " \"" + batch_text(root) + "\"";
}

// A DOS directory ("\" or "\LW\SUB") whose every part is a DOS name.
std::string dos_directory(char letter, const std::string& directory) {
    std::size_t from = 1;
    while (from < directory.size()) {
        std::size_t to = directory.find('\\', from);
        if (to == std::string::npos) to = directory.size();
        if (!is_dos_name(std::string_view(directory).substr(from, to - from)))
            refuse(err::bad_file_name, "the directory " + std::string(1, letter) + ":" + directory +
                                           " is no DOS name of eight characters and an extension of three, "
                                           "and the DOS emulator would not find it");
        from = to + 1;
    }
    return batch_text(directory);
}

std::string reader_command(const DosSession& session) {
    if (!is_dos_name(session.program))
        refuse(err::bad_file_name, "the reader's file name " + session.program +
                                       " is no DOS name, and the DOS emulator would not find it");
    for (char c : session.tail) {
        const auto byte = static_cast<unsigned char>(c);
        if ((is_control(byte) && c != '\t') || c == '<' || c == '>' || c == '|')
            refuse(err::illegal_function_call,
                   "the command tail holds \"<\", \">\", \"|\" or a control character, which the DOS "
                   "emulator's command shell would take for a redirection, a pipe or the end of the "
                   "command; the reader is not started with it");
    }
    return batch_text(session.program) + batch_text(session.tail);
}

}  // namespace

std::vector<std::string> emulator_commands(const DosSession& session) {
    std::vector<std::string> commands;
    auto add = [&](std::string command) {
        commands.push_back("-c");
        commands.push_back(std::move(command));
    };
    std::vector<char> letters;
    if (session.drive_roots.count('C')) letters.push_back('C');
    for (const auto& [letter, root] : session.drive_roots)
        if (letter != 'C') letters.push_back(letter);
    for (char letter : letters) add(mount_command(letter, session.drive_roots.at(letter)));

    auto directory_of = [&](char letter) {
        const auto it = session.drive_directories.find(letter);
        return dos_directory(letter, it == session.drive_directories.end() ? std::string("\\") : it->second);
    };
    // Every drive keeps its own current directory, as siftweed left it.
    for (char letter : letters) {
        if (letter == session.current_drive) continue;
        const std::string directory = directory_of(letter);
        if (directory != "\\") add("cd " + std::string(1, letter) + ":" + directory);
    }
    add(std::string(1, session.current_drive) + ":");
    add("cd " + directory_of(session.current_drive));
    add(reader_command(session));
    add("exit");
    return commands;
}

ProgramStart reader_start(const std::string& reader_path, const DosFileSystem& fs,
                          const std::vector<std::string>& args, const EmulatorSetting& emulator) {
    if (program_kind(reader_path) == ProgramKind::host) return ProgramStart{reader_path, args};
    std::string program = find_emulator(emulator);
    return ProgramStart{std::move(program), emulator_commands(dos_session_of(reader_path, fs, args))};
}

bool may_start(const ProgramStart& start) { return host::may_execute(start.program); }

}  // namespace dos
