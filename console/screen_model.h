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
    // locate(row, column), print_number(value), line_end() as one step, as a
    // status field is printed after every line read. Where nothing can tell
    // the difference, the number's cells are written only when the screen
    // is looked at (cell(), dump()) or written elsewhere, and a later print
    // of the same field replaces it unseen; the cursor moves at once.
    void print_number_line_at(int row, int column, std::int64_t value);
    // locate(row, column), print_item(text), line_end() as one step, as the
    // sample field is printed for every line killed: kept back the same way
    // as a number field, and a later text of the same field in the same
    // colours replaces the cells it covers unseen.
    void print_text_line_at(int row, int column, std::string_view text);
    // Print-zone step: blanks to the next 14-column zone, or the next row when
    // those blanks and 14 more columns do not fit.
    void zone_step();

    int row() const { return row_; }
    // 1..80, or 81 just after a character written in column 80.
    int column() const { return column_; }
    int foreground() const { return fg_; }
    int background() const { return bg_; }
    const Cell& cell(int row, int column) const {
        settle();
        return cells_[row - 1][column - 1];
    }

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

    // A field printed but not yet written into its cells: its place, its
    // colours, the cells it takes, and either a whole number (formed with
    // its blank when written) or the bytes of a text.
    struct PendingField {
        int row;
        int column;
        std::uint8_t fg;
        std::uint8_t bg;
        int length;
        std::uint32_t place;  // place_of(...): what a later print of it is compared by
        std::uint64_t order;  // when it was printed, counted by printed_
        std::int64_t value;
        char text[columns];
    };
    // At most this many; written in the order they were printed.
    static constexpr int most_pending = 4;
    // Writes every pending field into its cells.
    void settle() const {
        if (pending_count_ != 0) write_pending();
    }
    // Whether an item of `length` cells at row, column can be kept back: it
    // fits into its row and its line end moves down without scrolling, so
    // it writes exactly its own cells.
    bool can_keep_back(int row, int column, std::size_t length) const {
        return row < rows - 1 && length <= static_cast<std::size_t>(columns + 1 - column);
    }
    // The slot for a new pending field at row, column of `length` cells,
    // counted as the latest printed. `same` is the slot of an earlier field
    // that the new one replaces, or -1: that slot is returned, unless the
    // earlier field's cells beyond the new one's lie under a later field;
    // then, as when every slot is taken, everything pending is written
    // first and `same` becomes -1.
    int slot_for(int row, int column, int length, int& same);
    // Kind (text or number), row, column and the current colours in one word.
    std::uint32_t place_of(bool text, int row, int column) const;
    void write_pending() const;

    // Mutable: a pending field is part of the screen, written into the
    // cells when they are read.
    mutable Cell cells_[rows][columns];
    mutable PendingField pending_[most_pending];
    mutable int pending_count_ = 0;
    std::uint64_t printed_ = 0;
    int row_ = 1;
    int column_ = 1;
    std::uint8_t fg_ = 7;
    std::uint8_t bg_ = 0;
    std::uint64_t generation_ = 0;
    bool cleared_once_ = false;
};

}  // namespace dos
