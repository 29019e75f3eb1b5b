// The terminal side of the console: turns what the screen model shows into
// ANSI escape sequences and UTF-8 glyphs. It only produces bytes (output());
// whoever owns it sends them, so it can be driven into a string.
//
// Until the screen is first cleared the terminal's contents are unknown, and
// what is printed goes out as a plain stream at the terminal's cursor (the
// help text and progress lines appear as ordinary lines). From the first
// clear on the model is drawn at absolute positions, rows 1 to 25 of the
// terminal, sending only the cells that differ from what the terminal already
// shows, and colour codes and cursor moves only where they change something.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen_model.h"

namespace dos {

class TerminalRenderer {
public:
    // Without colour no colour or blink codes are sent (NO_COLOR).
    explicit TerminalRenderer(bool colour);

    // The plain stream, before the first clear: bytes printed in the given
    // colours, and a line end.
    void stream_text(std::string_view bytes, int foreground, int background);
    void stream_line_end();

    // The terminal's size. Only the part of the screen that fits is drawn
    // (the top-left part on a smaller terminal); a change redraws everything.
    void set_size(int rows, int columns);

    // Brings the terminal up to the model at absolute positions. The first
    // call (and the first after the terminal may have scrolled) clears the
    // terminal and draws the whole screen.
    void draw(const ScreenModel& model);

    // Leaves the terminal for whatever comes next (the shell, another
    // program): a screen (once the model has been cleared) is brought up to
    // date and the cursor goes below it; a stream ends its line. Attributes are reset and the cursor
    // shown. Drawing and streaming may go on afterwards.
    void leave(const ScreenModel& model);

    // The bytes produced so far and not yet taken.
    std::string& output() { return out_; }

private:
    // A cell's colours as the terminal shows them: `terminal_default` for the
    // terminal's own colours.
    static constexpr std::uint8_t terminal_default = 0xFF;
    struct Attributes {
        std::uint8_t fg = terminal_default;
        std::uint8_t bg = terminal_default;
        bool operator==(const Attributes&) const = default;
    };

    Cell visible(const Cell& cell) const;
    void set_attributes(Attributes wanted);
    void move_to(int row, int column);
    void start_frame();

    bool colour_;
    std::string out_;
    Attributes attributes_;
    bool at_line_start_ = true;

    int rows_ = ScreenModel::rows;        // rows and columns of the screen that fit
    int columns_ = ScreenModel::columns;
    bool last_column_wraps_ = true;       // the drawn part reaches the terminal's last column

    bool frame_valid_ = false;   // shown_ holds what the terminal shows
    Cell shown_[ScreenModel::rows][ScreenModel::columns];
    int cursor_row_ = 0;         // where the terminal's cursor is; 0: unknown
    int cursor_column_ = 0;
};

}  // namespace dos
