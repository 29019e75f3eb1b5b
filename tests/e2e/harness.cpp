/*
 * Runs programs as child processes in a throwaway directory and brings back what they wrote, so
 * that a test can compare bytes. SetUp makes the root, tests lay out files below it, run starts a
 * binary there and returns its status, screen and errors, and TearDown removes the root and the
 * state directory beside it. Nearly every TempDrive method works through root_, so SetUp must come
 * first. The free functions turn text, dates and code points into the forms that tests write or
 * expect.
 */
#include "harness.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

namespace e2e {

// The resize fixes the result at 25 rows: a shorter dump is padded with empty strings, and a
// longer one loses its extra rows. So row(1) to row(25) work on any dump, while row(0) or row(26)
// makes at() throw.
std::vector<std::string> RunResult::rows() const {
    std::vector<std::string> out;
    std::istringstream in(screen);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    out.resize(25);
    return out;
}

std::string RunResult::row(int n) const { return rows().at(static_cast<std::size_t>(n - 1)); }

std::string crlf(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\r\n";
    return out;
}

// Each trailing byte carries six bits, lowest last. U+00E9 takes the two-byte branch: 0xE9 >> 6 is
// 3, giving 0xC3, and the low bits 0x29 give 0xA9.
std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::string utf8(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) out += utf8(c);
    return out;
}

std::u32string decode_utf8(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The lead byte alone decides how many bytes follow. For E2 94 80 that is two: 0xE2 & 0x0F
        // is 2, then 0x94 after the first step and 0x2500 after the second. A sequence cut off by
        // the end of the text still yields one code point, from the bytes there are.
        const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k <= extra && i + k < text.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out += c;
        i += 1 + static_cast<std::size_t>(extra);
    }
    return out;
}

std::vector<std::string> dump_rows(const std::string& dump) {
    std::vector<std::string> rows;
    std::string::size_type start = 0;
    // A final line feed adds no empty row, but empty rows between others are kept: "a\n\nb\n"
    // gives "a", "" and "b".
    while (start < dump.size()) {
        auto end = dump.find('\n', start);
        if (end == std::string::npos) end = dump.size();
        rows.push_back(dump.substr(start, end - start));
        start = end + 1;
    }
    return rows;
}

std::string today_date_text() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%m-%d-%Y", &local);
    return text;
}

std::string history_record(const std::string& key, int count, const std::string& date) {
    std::string number = " " + std::to_string(count) + " ";
    // Count 12 gives " 12 ", four characters, padded to 14 so that the date starts at column 15.
    // Even the longest 32-bit int fits, so nothing is cut.
    number.resize(14, ' ');
    return key + "\r\n" + number + date + "\r\n";
}

void TempDrive::make(const Tree& tree) const {
    for (const auto& [name, bytes] : tree) {
        // Contents equal to the marker always make a directory. Entries may come in any order, as
        // write creates missing parents itself.
        if (bytes == dir_marker)
            fs::create_directories(path(name));
        else
            write(name, bytes);
    }
}

fs::path being_written(const fs::path& final_path) {
    const std::string prefix = "." + final_path.filename().string() + ".";
    std::error_code ec;
    // With the error code, a parent directory that can't be opened gives an empty loop and so an
    // empty path. For "a.dlu" the name must start with ".a.dlu.".
    for (const auto& entry : fs::directory_iterator(final_path.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0) return entry.path();
    }
    return {};
}

Tree TempDrive::snapshot(bool files_only) const {
    Tree tree;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
        if (files_only && !entry.is_regular_file()) continue;
        const std::string name = fs::relative(entry.path(), root_).generic_string();
        // Directories get the same marker that make takes, so two snapshots can be compared
        // directly.
        tree[name] = entry.is_directory() ? dir_marker : read(name);
    }
    return tree;
}

void TempDrive::SetUp() {
    std::string templ = (fs::temp_directory_path() / "siftweed-e2e-XXXXXX").string();
    // mkdtemp replaces the X's in place, so root_ is set only afterwards.
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    root_ = templ;
}

void TempDrive::TearDown() {
    // Permissions go first because removal needs write access to the directories. Each directory
    // is opened up in the loop body, before the increment descends into it.
    std::error_code ec;
    // Make read-only fixtures removable again.
    for (auto it = fs::recursive_directory_iterator(root_, ec); it != fs::recursive_directory_iterator(); ++it)
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
    fs::remove_all(state_dir(), ec);
}

void TempDrive::write(const std::string& relative, const std::string& bytes) const {
    fs::create_directories(path(relative).parent_path());
    std::ofstream out(path(relative), std::ios::binary);
    out << bytes;
}

std::string TempDrive::read(const std::string& relative) const {
    std::ifstream in(path(relative), std::ios::binary);
    // A file that can't be opened reads as "", just like an empty one; use exists to tell them
    // apart.
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool TempDrive::exists(const std::string& relative) const { return fs::exists(path(relative)); }

std::vector<std::string> TempDrive::names(const std::string& dir) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(path(dir))) out.push_back(e.path().filename().string());
    // Directory iteration has no set order, so sorting makes the result comparable.
    std::sort(out.begin(), out.end());
    return out;
}

RunResult TempDrive::run(const std::string& binary, const std::vector<std::string>& args,
                         const RunOptions& options) const {
    const fs::path in_file = root_ / ".stdin";
    const fs::path out_file = root_ / ".stdout";
    const fs::path err_file = root_ / ".stderr";
    {
        // The inner block closes the stream, so the keys are on disk before the child opens the
        // file.
        std::ofstream keys(in_file, std::ios::binary);
        keys << options.keys;
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        int in = ::open(in_file.c_str(), O_RDONLY);
        int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0);
        int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::setenv("DOS_DRIVE_C", root_.c_str(), 1);
        ::setenv("SIFTWEED_STATE_DIR", state_dir().c_str(), 1);
        ::unsetenv("SIFTWEED_KEEP_DAYS");
        ::unsetenv("NO_COLOR");
        // A reader taken for a DOS program starts no emulator the test did
        // not ask for: the one named here does not exist.
        ::setenv("SIFTWEED_DOS_EMULATOR", "/nonexistent/dos-emulator", 1);
        // Set last, so a test's own values override the defaults above.
        for (const auto& [k, v] : options.env) ::setenv(k.c_str(), v.c_str(), 1);
        // The child leaves by _exit, which skips the exit handlers and stdio buffers copied from
        // the test process. Status 126 means the working directory failed, 127 that the program
        // could not be started.
        if (::chdir((root_ / options.cwd).c_str()) != 0) ::_exit(126);
        std::vector<char*> argv{const_cast<char*>(binary.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    RunResult r;
    // A death by signal is reported the way shells do: SIGINT, signal 2, gives 130.
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    std::ifstream dump(out_file, std::ios::binary);
    std::ostringstream s;
    s << dump.rdbuf();
    r.screen = s.str();
    std::ifstream errors(err_file, std::ios::binary);
    std::ostringstream e;
    e << errors.rdbuf();
    r.errors = e.str();
    // Removed only once read, so that a later snapshot or names call doesn't list them.
    fs::remove(in_file);
    fs::remove(out_file);
    fs::remove(err_file);
    return r;
}

bool have_strace() { return std::system("command -v strace >/dev/null 2>&1") == 0; }

}  // namespace e2e
