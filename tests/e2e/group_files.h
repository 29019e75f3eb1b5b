// Group files made to measure, each with the text the filter must leave of
// it, for the tests that care about what a run does to files (faults, breaks,
// load) rather than about the filter's finer rules.
#pragma once
#include <string>
#include <string_view>

namespace e2e {

// The one kill text these group files are made to be hit by.
inline constexpr std::string_view kill_text = "KILLME";

struct GroupText {
    std::string before;
    std::string after;  // what filtering with `kill_text` leaves
};

// `count` messages of `lines` lines (the last one ".") of `width` bytes each;
// every `kill_every`-th message (none for 0) holds the kill text.
inline GroupText message_group(int count, int lines, int width, int kill_every) {
    GroupText g;
    for (int m = 1; m <= count; ++m) {
        const bool killed = kill_every > 0 && m % kill_every == 0;
        std::string message;
        for (int l = 1; l < lines; ++l) {
            std::string line = "Message " + std::to_string(m) + " line " + std::to_string(l) + " ";
            if (killed && l == 1) line += kill_text;
            if (static_cast<int>(line.size()) < width) line.resize(static_cast<std::size_t>(width), 'x');
            message += line + "\r\n";
        }
        message += ".\r\n";
        g.before += message;
        if (!killed) g.after += message + "\r\n";
    }
    return g;
}

// A line-mode ("udr") group of `count` lines of `width` bytes; every
// `kill_every`-th line holds the kill text.
inline GroupText line_group(int count, int width, int kill_every) {
    GroupText g;
    for (int l = 1; l <= count; ++l) {
        const bool killed = kill_every > 0 && l % kill_every == 0;
        std::string line = "Record " + std::to_string(l) + " ";
        if (killed) line += kill_text;
        if (static_cast<int>(line.size()) < width) line.resize(static_cast<std::size_t>(width), 'y');
        g.before += line + "\r\n";
        if (!killed) g.after += line + "\r\n";
    }
    return g;
}

// The text without its empty lines: what stays the same however often a
// group file is filtered (each pass adds the empty line after a message).
inline std::string without_empty_lines(const std::string& text) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find("\r\n", at);
        end = end == std::string::npos ? text.size() : end + 2;
        if (end - at > 2) out.append(text, at, end - at);
        at = end;
    }
    return out;
}

}  // namespace e2e
