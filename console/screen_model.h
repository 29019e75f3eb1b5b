// The 25x80 text screen as a model: cells of code page 437 characters with
// foreground and background colours, the cursor, and the printing rules of
// the console. It does no I/O; a renderer mirrors it (terminal.h).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "dos/number_form.h"

namespace dos {

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t fg = 7;
    std::uint8_t bg = 0;
    bool operator==(const Cell&) const = default;
};

class ScreenModel {
public:
    static constexpr int rows = 25;
    static constexpr int columns = 80;

    ScreenModel();

    // Cursor placement: rows 1..25, columns 1..80, else raises 5.
    void locate(int row, int column);
    // Foreground colour 0..31 (16..31 blinking), else raises 5.
    void set_foreground(int colour);
    // Rows 1..24 blank in the current background; row 25 kept; cursor 1,1.
    void clear();

    // One printed item (a text, or a number form with its blank): moves to
    // column 1 of the next row first when the item is longer than the room
    // left and the cursor is not in column 1; then writes byte by byte.
    void print_item(std::string_view bytes);
    // Whether an item of `length` bytes printed now would first move to the
    // next row (the wrap-before-item rule of print_item).
    bool item_moves_to_next_row(std::size_t length) const {
        return column_ != 1 && length > static_cast<std::size_t>(columns + 1 - column_);
    }
    // A number as one item: number form followed by one blank.
    void print_number(Single value);
    void print_number(std::int64_t value);
    // Cursor to column 1 of the next row (scrolling rows 1..24 below row 24).
    void line_end();

    int row() const { return row_; }
    // 1..80, or 81 just after a character written in column 80.
    int column() const { return column_; }
    int foreground() const { return fg_; }
    int background() const { return bg_; }
    const Cell& cell(int row, int column) const { return cells_[row - 1][column - 1]; }

    // Rows 1..25, each as its 80 characters in UTF-8 with trailing blanks
    // removed and a line feed after it; trailing empty rows left out.
    std::string dump() const;

    // Counts every change, so a renderer can tell whether to redraw.
    std::uint64_t generation() const { return generation_; }
    // True once clear() has been called.
    bool cleared_once() const { return cleared_once_; }

private:
    void put(std::uint8_t ch);
    void next_row();

    Cell cells_[rows][columns];
    int row_ = 1;
    int column_ = 1;
    std::uint8_t fg_ = 7;
    std::uint8_t bg_ = 0;
    std::uint64_t generation_ = 0;
    bool cleared_once_ = false;
};

}  // namespace dos
