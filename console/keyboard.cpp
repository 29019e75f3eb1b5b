#include "console/keyboard.h"

#include <cerrno>

#include <poll.h>
#include <unistd.h>

#include "console/cp437.h"
#include "console/screen_model.h"

namespace dos {

namespace {

constexpr unsigned char escape = 0x1B;
constexpr unsigned char del = 0x7F;
constexpr char backspace = 0x08;

std::string scan_key(char code) { return std::string{'\0', code}; }

// Keys sent as CSI <number> ~ (VT220 and xterm).
char tilde_key(int number) {
    switch (number) {
        case 1: case 7: return scan::home;
        case 2: return scan::insert;
        case 3: return scan::del;
        case 4: case 8: return scan::end;
        case 5: return scan::page_up;
        case 6: return scan::page_down;
        case 11: case 12: case 13: case 14: case 15: return static_cast<char>(scan::f1 + number - 11);
        case 17: case 18: case 19: case 20: case 21: return static_cast<char>(scan::f1 + 5 + number - 17);
        case 23: return scan::f11;
        case 24: return scan::f12;
        default: return 0;
    }
}

// Keys named by the last byte of CSI and SS3 sequences.
char final_key(char final) {
    switch (final) {
        case 'A': return scan::up;
        case 'B': return scan::down;
        case 'C': return scan::right;
        case 'D': return scan::left;
        case 'H': return scan::home;
        case 'F': return scan::end;
        case 'Z': return scan::shift_tab;
        case 'P': case 'Q': case 'R': case 'S': return static_cast<char>(scan::f1 + (final - 'P'));
        default: return 0;
    }
}

std::size_t take(char code, std::size_t length, std::string& key) {
    if (code != 0) key = scan_key(code);
    return length;
}

// A sequence cut short: wait for the rest, or take what is there.
std::size_t cut_short(std::string_view bytes, bool complete) { return complete ? bytes.size() : 0; }

std::size_t decode_csi(std::string_view b, bool complete, std::string& key) {
    if (b.size() < 3) return cut_short(b, complete);
    if (b[2] == '[') {  // the Linux console's F1..F5: ESC [ [ A..E
        if (b.size() < 4) return cut_short(b, complete);
        return take(b[3] >= 'A' && b[3] <= 'E' ? static_cast<char>(scan::f1 + (b[3] - 'A')) : 0, 4, key);
    }
    std::size_t i = 2;
    int number = 0;
    bool first = true;
    for (; i < b.size() && b[i] >= 0x30 && b[i] <= 0x3F; ++i) {
        if (b[i] == ';') first = false;
        if (first && b[i] >= '0' && b[i] <= '9' && number < 1000) number = number * 10 + (b[i] - '0');
    }
    while (i < b.size() && b[i] >= 0x20 && b[i] <= 0x2F) ++i;
    if (i == b.size()) return cut_short(b, complete);
    const char final = b[i];
    if (final < 0x40 || final > 0x7E) return i;  // not a sequence: drop what came before
    return take(final == '~' ? tilde_key(number) : final_key(final), i + 1, key);
}

std::size_t decode_ss3(std::string_view b, bool complete, std::string& key) {
    if (b.size() < 3) return cut_short(b, complete);
    return take(final_key(b[2]), 3, key);
}

// A character typed in UTF-8: the code page 437 character with that glyph.
std::size_t decode_character(std::string_view b, bool complete, std::string& key) {
    const auto lead = static_cast<unsigned char>(b[0]);
    if (lead == del) {
        key = std::string(1, backspace);
        return 1;
    }
    if (lead < 0x80) {
        key = std::string(1, b[0]);
        return 1;
    }
    std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0) return 1;  // not a UTF-8 lead byte
    if (b.size() < length) return cut_short(b, complete);
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(b[i]) & 0xC0) != 0x80) return 1;
    const std::string_view typed = b.substr(0, length);
    for (int ch = 128; ch < 256; ++ch) {
        if (cp437_glyph(static_cast<std::uint8_t>(ch)) == typed) {
            key = std::string(1, static_cast<char>(ch));
            break;
        }
    }
    return length;
}

}  // namespace

std::size_t decode_key(std::string_view bytes, bool complete, std::string& key) {
    key.clear();
    if (static_cast<unsigned char>(bytes[0]) != escape) return decode_character(bytes, complete, key);
    if (bytes.size() == 1) {
        if (!complete) return 0;
        key.assign(1, '\x1b');
        return 1;
    }
    if (bytes[1] == '[') return decode_csi(bytes, complete, key);
    if (bytes[1] == 'O') return decode_ss3(bytes, complete, key);
    // Esc itself, or Alt with a key: the key that follows comes on its own.
    key.assign(1, '\x1b');
    return 1;
}

TerminalKeyboard::TerminalKeyboard(int fd) : fd_(fd) {}

TerminalKeyboard::~TerminalKeyboard() { restore(); }

void TerminalKeyboard::enter_key_mode() {
    if (key_mode_) return;
    if (tcgetattr(fd_, &original_) != 0) return;
    termios keys = original_;
    keys.c_lflag &= ~(ICANON | ECHO);  // ISIG stays: Ctrl+C is the break
    keys.c_iflag &= ~ICRNL;            // Enter gives 13, as on the PC
    keys.c_cc[VMIN] = 0;
    keys.c_cc[VTIME] = 0;
    if (tcsetattr(fd_, TCSANOW, &keys) != 0) return;
    key_mode_ = true;
}

void TerminalKeyboard::restore() {
    if (!key_mode_) return;
    tcsetattr(fd_, TCSANOW, &original_);
    key_mode_ = false;
}

bool TerminalKeyboard::read_available() {
    if (gone_) return true;
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, 0);
    if (ready < 0) return errno != EINTR;
    if (ready == 0) return true;
    if (!(p.revents & POLLIN)) {
        // A hang-up or an error without input: the terminal is gone.
        gone_ = (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        return true;
    }
    char buf[256];
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n > 0) {
        pending_.append(buf, static_cast<std::size_t>(n));
        return true;
    }
    if (n < 0 && errno == EINTR) return false;
    // Ready, yet nothing to read (end of file) or an error (EIO after a
    // hang-up): another wait would come back at once, for ever.
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) gone_ = true;
    return true;
}

std::string TerminalKeyboard::poll() {
    enter_key_mode();
    if (pending_.empty() && !read_available()) return "";
    if (pending_.empty()) return "";
    std::string key;
    std::size_t used = decode_key(pending_, false, key);
    if (used == 0) {
        // Part of a sequence: the rest follows at once, if it comes at all.
        wait_for_input(25);
        read_available();
        used = decode_key(pending_, true, key);
    }
    pending_.erase(0, used);
    return key;
}

void TerminalKeyboard::wait_for_input(int milliseconds) const {
    pollfd p{fd_, POLLIN, 0};
    ::poll(&p, 1, milliseconds);
}

void TerminalKeyboard::discard() {
    tcflush(fd_, TCIFLUSH);
    pending_.clear();
}

}  // namespace dos
