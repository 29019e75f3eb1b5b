// What the fuzz targets share: how an input asks for size, a scratch
// directory mapped as drive C:, channels on memory files, and the plain
// models the targets hold the runtime against.
//
// Input layout. The first byte of every input is a control byte; its bit 7
// asks for the rest to be repeated 1 + b*b/16 times, b being the second byte,
// up to 256 KiB in all, so that short inputs reach the channel buffer's
// boundaries; b = 255 allows 4 MiB, for lines of several megabytes (rarely
// chosen, since such inputs are slow). What the other bits mean is the
// target's own.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "dos/text_channel.h"
#include "console/console.h"
#include "dos/dos_fs.h"
#include "program/process.h"

namespace fuzz {

// A property the runtime broke: report it and abort, so that libFuzzer keeps
// the input.
#define FUZZ_CHECK(condition, what)                                                 \
    do {                                                                            \
        if (!(condition)) {                                                         \
            std::fprintf(stderr, "%s:%d: %s (%s)\n", __FILE__, __LINE__, what, #condition); \
            std::abort();                                                           \
        }                                                                           \
    } while (0)

inline constexpr std::size_t max_expanded = std::size_t(256) << 10;
inline constexpr std::size_t max_expanded_large = std::size_t(4) << 20;

struct Input {
    std::uint8_t control = 0;
    std::string data;
};

inline Input take_input(const std::uint8_t* bytes, std::size_t size) {
    Input in;
    if (size == 0) return in;
    in.control = bytes[0];
    std::string_view rest(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    std::size_t repeat = 1;
    std::size_t limit = max_expanded;
    if ((in.control & 0x80) && !rest.empty()) {
        const auto b = static_cast<std::uint8_t>(rest[0]);
        rest.remove_prefix(1);
        repeat = 1 + std::size_t(b) * b / 16;
        if (b == 255) limit = max_expanded_large;
    }
    if (rest.empty()) return in;
    repeat = std::min(repeat, limit / rest.size() + 1);
    in.data.reserve(rest.size() * repeat);
    for (std::size_t i = 0; i < repeat; ++i) in.data.append(rest);
    return in;
}

// Splits at each occurrence of `separator` (at most `parts` parts; the last
// takes the rest).
inline std::vector<std::string> split(std::string_view data, std::string_view separator, std::size_t parts) {
    std::vector<std::string> out;
    while (out.size() + 1 < parts) {
        const std::size_t at = data.find(separator);
        if (at == std::string_view::npos) break;
        out.emplace_back(data.substr(0, at));
        data.remove_prefix(at + separator.size());
    }
    out.emplace_back(data);
    out.resize(parts);
    return out;
}

// A scratch directory for the whole fuzzing process (below $TMPDIR),
// emptied on request and removed at a normal exit; libFuzzer itself ends
// without exit handlers, so run_all.sh gives it a TMPDIR of its own.
inline const std::filesystem::path& scratch() {
    static const std::filesystem::path dir = [] {
        std::string templ = (std::filesystem::temp_directory_path() / "siftweed-fuzz-XXXXXX").string();
        if (!::mkdtemp(templ.data())) std::abort();
        std::filesystem::path p = templ;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratch(), ec);
        });
        return p;
    }();
    return dir;
}

inline void empty_scratch() {
    for (const auto& entry : std::filesystem::directory_iterator(scratch())) std::filesystem::remove_all(entry.path());
}

inline void write_file(const std::filesystem::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A descriptor of a memory file holding `bytes`, positioned at its start.
inline int memory_file(std::string_view bytes) {
    const int fd = ::memfd_create("fuzz", MFD_CLOEXEC);
    if (fd < 0) std::abort();
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

inline std::unique_ptr<dos::InputChannel> input_channel(std::string_view bytes) {
    return std::make_unique<dos::InputChannel>(memory_file(bytes), "memory");
}

// A runtime whose drive C: and working directory are the scratch directory,
// with a console that shows nothing and has no keys.
inline std::unique_ptr<dos::Runtime> scratch_runtime(std::vector<std::string> args = {}) {
    const std::string dir = scratch().string();
    return std::make_unique<dos::Runtime>("SIFTWEED", std::move(args), dos::Console::for_test(""),
                                           dos::DosFileSystem({{'C', dir}}, dir));
}

// ---------------------------------------------------------------------------
// Models.

// Line reading as the text file rules give it: the data end at the first
// Ctrl-Z; a carriage return ends a line (with a line feed directly after it)
// unless the line so far ends in a line feed; bytes of value 0 are skipped;
// while any byte is left, one more line is read. `ends[i]` is the count of
// bytes consumed once line i has been read.
struct ModelLines {
    std::vector<std::string> lines;
    std::vector<std::size_t> ends;
};

inline ModelLines model_lines(std::string_view data) {
    data = data.substr(0, data.find('\x1A'));
    ModelLines m;
    std::size_t i = 0;
    while (i < data.size()) {
        std::string line;
        while (i < data.size()) {
            std::size_t plain = i;  // up to the next byte 0 or carriage return
            while (plain < data.size() && data[plain] != '\0' && data[plain] != '\r') ++plain;
            line.append(data.substr(i, plain - i));
            i = plain;
            if (i == data.size()) break;
            if (data[i++] == '\0') continue;
            if (!line.empty() && line.back() == '\n') {
                line.push_back('\r');
                continue;
            }
            if (i < data.size() && data[i] == '\n') ++i;
            break;
        }
        m.lines.push_back(std::move(line));
        m.ends.push_back(i);
    }
    return m;
}

inline std::string trim_right_blanks(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

inline std::string fold_a_to_z(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

}  // namespace fuzz
