// The screen model: 25 rows of 80 cells, the cursor and the printing rules.
//
// The cursor column runs from 1 to 81: 81 means "just after the end of the
// row", where a character written in column 80 leaves it. Only the next
// character (or a line end) moves the cursor on to the next row, so a line end
// right after column 80 moves one row, not two (the column-80 rule).
//
// Moving below row 24, from row 24 or from row 25, scrolls the text area
// (rows 1 to 24) up by one row; row 25 never scrolls and is never cleared.
//
// Every operation here is cheap and does no I/O and no allocation: the filter
// prints its status fields into the model while it reads a group file.
#include "console/screen_model.h"

#include <cstring>

#include "console/cp437.h"
#include "errors/error.h"

namespace dos {

namespace {

constexpr int text_rows = 24;

bool is_blank(std::uint8_t ch) { return ch == ' ' || ch == 0; }

}  // namespace

ScreenModel::ScreenModel() = default;

void ScreenModel::locate(int row, int column) {
    if (row < 1 || row > rows || column < 1 || column > columns) raise_error(err::illegal_function_call);
    row_ = row;
    column_ = column;
    ++generation_;
}

void ScreenModel::set_foreground(int colour) {
    if (colour < 0 || colour > 31) raise_error(err::illegal_function_call);
    fg_ = static_cast<std::uint8_t>(colour);
    ++generation_;
}

void ScreenModel::clear() {
    const Cell blank{' ', fg_, bg_};
    for (int r = 0; r < text_rows; ++r)
        for (auto& cell : cells_[r]) cell = blank;
    row_ = 1;
    column_ = 1;
    cleared_once_ = true;
    ++generation_;
}

void ScreenModel::next_row() {
    column_ = 1;
    if (row_ < text_rows) {
        ++row_;
        return;
    }
    // Below the text area: rows 1..24 move up, row 24 becomes blank.
    std::memmove(&cells_[0], &cells_[1], sizeof cells_[0] * (text_rows - 1));
    const Cell blank{' ', fg_, bg_};
    for (auto& cell : cells_[text_rows - 1]) cell = blank;
    row_ = text_rows;
}

void ScreenModel::put(std::uint8_t ch) {
    if (column_ > columns) next_row();
    cells_[row_ - 1][column_ - 1] = Cell{ch, fg_, bg_};
    ++column_;
}

void ScreenModel::print_item(std::string_view bytes) {
    if (item_moves_to_next_row(bytes.size())) next_row();
    if (column_ <= columns && bytes.size() <= static_cast<std::size_t>(columns + 1 - column_)) {
        // The item fits into the rest of the row (the common case of a
        // status field): no character can reach the next row.
        Cell* cell = &cells_[row_ - 1][column_ - 1];
        for (const char c : bytes) *cell++ = Cell{static_cast<std::uint8_t>(c), fg_, bg_};
        column_ += static_cast<int>(bytes.size());
    } else {
        for (const char c : bytes) put(static_cast<std::uint8_t>(c));
    }
    ++generation_;
}

// A number item is built on the stack: printing allocates nothing.
void ScreenModel::print_number(Single value) {
    char item[number_form_capacity + 1];
    std::size_t n = write_number_form(item, value);
    item[n++] = ' ';
    print_item({item, n});
}

void ScreenModel::print_number(std::int64_t value) {
    char item[number_form_capacity + 1];
    std::size_t n = write_number_form(item, value);
    item[n++] = ' ';
    print_item({item, n});
}

void ScreenModel::line_end() {
    // Just after column 80 the cursor already belongs to the row's end: the
    // line end moves on one row, as from any other column.
    next_row();
    ++generation_;
}

std::string ScreenModel::dump() const {
    std::string out;
    std::size_t kept = 0;  // length of `out` up to the last row that shows something
    for (const auto& row : cells_) {
        int used = columns;
        while (used > 0 && is_blank(row[used - 1].ch)) --used;
        for (int c = 0; c < used; ++c) out += cp437_glyph(row[c].ch);
        out += '\n';
        if (used > 0) kept = out.size();
    }
    out.resize(kept);
    return out;
}

}  // namespace dos
