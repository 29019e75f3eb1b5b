// The keyboard when standard input is a terminal: read without echo, without
// line buffering and without waiting, with Ctrl+C left a signal (the keyboard
// break). What the terminal sends becomes PC keys: a character, or for a key
// without a character code "\0" followed by its PC scan code.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include <termios.h>

namespace dos {

// PC scan codes of the keys a terminal sends as escape sequences.
namespace scan {
inline constexpr char f1 = 0x3B;  // F1..F10 are 0x3B..0x44
inline constexpr char f11 = char(0x85);
inline constexpr char f12 = char(0x86);
inline constexpr char home = 0x47;
inline constexpr char up = 0x48;
inline constexpr char page_up = 0x49;
inline constexpr char left = 0x4B;
inline constexpr char right = 0x4D;
inline constexpr char end = 0x4F;
inline constexpr char down = 0x50;
inline constexpr char page_down = 0x51;
inline constexpr char insert = 0x52;
inline constexpr char del = 0x53;
inline constexpr char shift_tab = 0x0F;
}  // namespace scan

// Decodes the first key of `bytes` (not empty) into `key` and returns the
// number of bytes it took. A sequence the keyboard does not know is taken
// whole and gives the key "". When the bytes end inside a sequence, the
// result is 0 unless `complete` says no more bytes are coming; then what is
// there is taken as it stands (a lone escape is the Esc key).
std::size_t decode_key(std::string_view bytes, bool complete, std::string& key);

class TerminalKeyboard {
public:
    explicit TerminalKeyboard(int fd);
    ~TerminalKeyboard();
    TerminalKeyboard(const TerminalKeyboard&) = delete;
    TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

    // Switches the terminal to key-by-key input; again after restore().
    void enter_key_mode();
    // Gives the terminal back its own settings.
    void restore();

    // "" when no key is waiting (or the read was interrupted), else one key.
    std::string poll();
    // Whether the terminal is gone: it reported end of file or a hang-up
    // (a read of 0 bytes, POLLHUP, an error such as EIO). No key comes after
    // that; the keys already read are still given.
    bool gone() const { return gone_ && pending_.empty(); }
    // Whether bytes already read are waiting to be decoded.
    bool has_pending() const { return !pending_.empty(); }
    // Sleeps until input arrives, a signal comes or `milliseconds` pass.
    void wait_for_input(int milliseconds) const;
    // Drops everything typed so far.
    void discard();

private:
    bool read_available();

    int fd_;
    bool key_mode_ = false;
    bool saved_ = false;
    bool gone_ = false;
    termios original_{};
    std::string pending_;
};

}  // namespace dos
