/*
 * Keeps a picture of the terminal in shown_, the tracked cursor and attributes_, and appends to
 * out_ the bytes that lead from there to what is wanted. draw() reduces each model cell with
 * visible(), compares it with shown_ and, where they differ, calls move_to() and set_attributes()
 * before the glyph. Both send nothing when the tracked state already matches, so code that adds
 * bytes to out_ must keep that state true. A new size or a possible scroll clears frame_valid_,
 * and the next draw() then begins with start_frame().
 */
#include "console/terminal.h"

#include <algorithm>
#include <charconv>

#include "console/cp437.h"

namespace dos {

namespace {

// The PC colour numbers count blue, green, red as bits 1, 2, 4; ANSI counts
// red, green, blue.
constexpr int ansi_hue[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int pc_light_grey = 7;
constexpr int pc_black = 0;
constexpr int pc_blinking = 16;

bool is_blank(std::uint8_t ch) { return ch == ' ' || ch == 0; }

void append_int(std::string& out, int value) {
    char buf[12];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

}  // namespace

TerminalRenderer::TerminalRenderer(bool colour) : colour_(colour) {}

// Gives cells that look alike the same value, so that draw() sends nothing for a difference nobody
// can see. Character 0 in colours 20 on 1 becomes a blank in 7 on 1.
Cell TerminalRenderer::visible(const Cell& cell) const {
    if (!colour_) return Cell{is_blank(cell.ch) ? std::uint8_t{' '} : cell.ch, terminal_default, terminal_default};
    // A blank looks the same in every foreground colour, blinking or not.
    if (is_blank(cell.ch)) return Cell{' ', pc_light_grey, cell.bg};
    return cell;
}

void TerminalRenderer::set_attributes(Attributes wanted) {
    if (!colour_) wanted = Attributes{};
    if (wanted == attributes_) return;
    // Starting from a reset ends blinking and old colours, so a default needs no code of its own.
    // Foreground 20 on background 1 gives "0;5;31;44": 20 is 16 for blinking plus 4, which is hue
    // 1 in ANSI.
    out_ += "\x1b[0";
    if (wanted.fg != terminal_default) {
        if (wanted.fg & pc_blinking) out_ += ";5";
        const int fg = wanted.fg & 15;
        out_ += ';';
        append_int(out_, (fg & 8 ? 90 : 30) + ansi_hue[fg & 7]);
    }
    if (wanted.bg != terminal_default) {
        const int bg = wanted.bg & 15;
        out_ += ';';
        append_int(out_, (bg & 8 ? 100 : 40) + ansi_hue[bg & 7]);
    }
    out_ += 'm';
    attributes_ = wanted;
}

void TerminalRenderer::stream_text(std::string_view bytes, int foreground, int background) {
    // An empty text must not clear at_line_start_, or leave() would add a needless line end.
    if (bytes.empty()) return;
    // The stream runs among the terminal's ordinary output: the PC's usual
    // light grey on black is the terminal's own colours.
    Attributes wanted;
    if (foreground != pc_light_grey) wanted.fg = static_cast<std::uint8_t>(foreground);
    if (background != pc_black) wanted.bg = static_cast<std::uint8_t>(background);
    set_attributes(wanted);
    for (const char c : bytes) out_ += cp437_glyph(static_cast<std::uint8_t>(c));
    at_line_start_ = false;
}

void TerminalRenderer::stream_line_end() {
    out_ += "\r\n";
    at_line_start_ = true;
}

void TerminalRenderer::move_to(int row, int column) {
    if (row == cursor_row_ && column == cursor_column_) return;
    if (row == cursor_row_ && column == 1) {
        out_ += '\r';
    } else {
        out_ += "\x1b[";
        append_int(out_, row);
        out_ += ';';
        append_int(out_, column);
        out_ += 'H';
    }
    cursor_row_ = row;
    cursor_column_ = column;
}

void TerminalRenderer::start_frame() {
    // Many terminals fill erased cells with the current background, so the reset comes before the
    // erase.
    set_attributes(Attributes{});
    out_ += "\x1b[H\x1b[2J";
    const Cell blank{' ', terminal_default, terminal_default};
    for (auto& row : shown_)
        for (auto& cell : row) cell = blank;
    cursor_row_ = 1;
    cursor_column_ = 1;
    frame_valid_ = true;
}

void TerminalRenderer::set_size(int rows, int columns) {
    const int fit_rows = std::clamp(rows, 1, static_cast<int>(ScreenModel::rows));
    const int fit_columns = std::clamp(columns, 1, static_cast<int>(ScreenModel::columns));
    // On a terminal of 100 columns, column 80 is not the last, and the cursor simply moves on to
    // 81.
    const bool wraps = columns <= ScreenModel::columns;
    if (fit_rows == rows_ && fit_columns == columns_ && wraps == last_column_wraps_) return;
    rows_ = fit_rows;
    columns_ = fit_columns;
    last_column_wraps_ = wraps;
    frame_valid_ = false;
}

void TerminalRenderer::draw(const ScreenModel& model) {
    if (!frame_valid_) start_frame();
    for (int r = 1; r <= rows_; ++r) {
        for (int c = 1; c <= columns_; ++c) {
            const Cell want = visible(model.cell(r, c));
            Cell& shown = shown_[r - 1][c - 1];
            if (want == shown) continue;
            move_to(r, c);
            set_attributes(Attributes{want.fg, want.bg});
            out_ += cp437_glyph(want.ch);
            shown = want;
            // After the terminal's last column terminals differ (some wrap
            // at once, some wait).
            if (c < columns_ || !last_column_wraps_) {
                ++cursor_column_;
            } else {
                // Position 0,0 equals no real cell, so the next move_to() sends a full position.
                cursor_row_ = cursor_column_ = 0;
            }
        }
    }
    // The model's column is 81 after a character in column 80, and a smaller terminal may lack its
    // row.
    move_to(std::min(model.row(), rows_), std::min(model.column(), columns_));
}

void TerminalRenderer::leave(const ScreenModel& model) {
    if (model.cleared_once()) {
        draw(model);
        set_attributes(Attributes{});
        int last_used = 0;
        for (int r = 1; r <= rows_; ++r)
            for (int c = 1; c <= columns_; ++c)
                if (!is_blank(model.cell(r, c).ch)) last_used = r;
        // With text down to row 10, a cursor on row 3 gives 11 and one on row 15 gives 15. Text in
        // the last row gives a row past rows_, and a line feed has to make room.
        const int below = std::max(last_used + 1, std::min(model.row(), rows_));
        if (below <= rows_) {
            move_to(below, 1);
        } else {
            move_to(rows_, 1);
            out_ += '\n';
            // The terminal may have scrolled: what it shows is no longer known.
            frame_valid_ = false;
            cursor_row_ = cursor_column_ = 0;
        }
    } else {
        set_attributes(Attributes{});
        if (!at_line_start_) stream_line_end();
    }
    out_ += "\x1b[?25h";
}

}  // namespace dos
