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
// prints a field into the model after every line it reads.
#include "console/screen_model.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "console/cp437.h"
#include "dos/error.h"

namespace dos {

namespace {

constexpr int text_rows = 24;
constexpr int zone_width = 14;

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
    pending_count_ = 0;  // rows 1..24 are blanked, every pending number with them
    const Cell blank{' ', fg_, bg_};
    for (int r = 0; r < text_rows; ++r)
        for (auto& cell : cells_[r]) cell = blank;
    row_ = 1;
    column_ = 1;
    cleared_once_ = true;
    ++generation_;
}

void ScreenModel::next_row() {
    settle();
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
    settle();
    if (column_ > columns) next_row();
    cells_[row_ - 1][column_ - 1] = Cell{ch, fg_, bg_};
    ++column_;
}

void ScreenModel::print_item(std::string_view bytes) {
    settle();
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

void ScreenModel::zone_step() {
    const int output_column = column_ - 1;  // 0 at the start of the row
    const int blanks = zone_width - output_column % zone_width;
    const int room = columns - output_column;
    if (blanks + zone_width > room) {
        next_row();
    } else {
        for (int i = 0; i < blanks; ++i) put(' ');
    }
    ++generation_;
}

namespace {

// The cells of a whole number's item: its form (a blank or "-", then the
// digits) and one blank.
int number_item_length(std::int64_t value) {
    // Digits from the bit width (log10 2 is about 1233 / 4096), corrected by
    // one comparison: no division, as this runs after every line read.
    static constexpr std::uint64_t powers[] = {1ull,
                                               10ull,
                                               100ull,
                                               1000ull,
                                               10000ull,
                                               100000ull,
                                               1000000ull,
                                               10000000ull,
                                               100000000ull,
                                               1000000000ull,
                                               10000000000ull,
                                               100000000000ull,
                                               1000000000000ull,
                                               10000000000000ull,
                                               100000000000000ull,
                                               1000000000000000ull,
                                               10000000000000000ull,
                                               100000000000000000ull,
                                               1000000000000000000ull,
                                               10000000000000000000ull};
    const std::uint64_t v = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const int t = (static_cast<int>(std::bit_width(v)) * 1233) >> 12;  // the digits, or one more
    const int digits = v == 0 ? 1 : t + 1 - (v < powers[t] ? 1 : 0);
    return 1 + digits + 1;
}

}  // namespace

int ScreenModel::slot_for(int row, int column, int length, int& same) {
    if (same >= 0) {
        // The earlier field becomes the latest: that is right when every
        // cell of it that stays (past the new one's end) lies under no field
        // printed after it.
        const PendingField& earlier = pending_[same];
        const int from = column + length, to = earlier.column + earlier.length;
        bool covered = false;
        for (int i = 0; i < pending_count_ && from < to && !covered; ++i) {
            const PendingField& p = pending_[i];
            covered = p.order > earlier.order && p.row == row && p.column < to && from < p.column + p.length;
        }
        if (!covered) {
            pending_[same].order = ++printed_;
            return same;
        }
        write_pending();
        same = -1;
    } else if (pending_count_ == most_pending) {
        write_pending();
    }
    pending_[pending_count_].order = ++printed_;
    return pending_count_++;
}

std::uint32_t ScreenModel::place_of(bool text, int row, int column) const {
    return static_cast<std::uint32_t>(text) << 31 | static_cast<std::uint32_t>(row) << 24 |
           static_cast<std::uint32_t>(column) << 16 | static_cast<std::uint32_t>(fg_) << 8 | bg_;
}

void ScreenModel::print_number_line_at(int row, int column, std::int64_t value) {
    locate(row, column);
    const int length = number_item_length(value);
    if (!can_keep_back(row, column, static_cast<std::size_t>(length))) {
        print_number(value);
        line_end();
        return;
    }
    // A later number of the same field in the same colours, no shorter,
    // covers every cell of the earlier one, which is then never written: it
    // only becomes the latest printed. A shorter one has the earlier one
    // written first, so that a field is pending once at most.
    const std::uint32_t place = place_of(false, row, column);
    int same = 0;
    while (same < pending_count_ && pending_[same].place != place) ++same;
    if (same < pending_count_ && length < pending_[same].length) write_pending();
    if (same < pending_count_) {
        pending_[same].order = ++printed_;
    } else {
        same = -1;
        same = slot_for(row, column, length, same);
        PendingField& f = pending_[same];
        f.row = row;
        f.column = column;
        f.fg = fg_;
        f.bg = bg_;
        f.place = place;
    }
    pending_[same].length = length;
    pending_[same].value = value;
    row_ = row + 1;
    column_ = 1;
    ++generation_;
}

void ScreenModel::print_text_line_at(int row, int column, std::string_view text) {
    locate(row, column);
    if (!can_keep_back(row, column, text.size())) {
        print_item(text);
        line_end();
        return;
    }
    const int length = static_cast<int>(text.size());
    // A later text of the same field in the same colours takes the cells it
    // covers; the earlier one's cells past its end stay as they were.
    const std::uint32_t place = place_of(true, row, column);
    int same = 0;
    while (same < pending_count_ && pending_[same].place != place) ++same;
    if (same == pending_count_) same = -1;
    if (length > 0 || same >= 0) {
        const int slot = slot_for(row, column, length, same);
        PendingField& f = pending_[slot];
        if (slot != same) {  // a new field (or the earlier one was written)
            f.row = row;
            f.column = column;
            f.fg = fg_;
            f.bg = bg_;
            f.place = place;
            f.length = 0;
        }
        std::memcpy(f.text, text.data(), text.size());
        f.length = std::max(f.length, length);
    }
    row_ = row + 1;
    column_ = 1;
    ++generation_;
}

void ScreenModel::write_pending() const {
    // In the order printed: a later field takes the cells it shares with an
    // earlier one.
    int by_order[most_pending];
    for (int i = 0; i < pending_count_; ++i) {
        int k = i;
        for (; k > 0 && pending_[by_order[k - 1]].order > pending_[i].order; --k) by_order[k] = by_order[k - 1];
        by_order[k] = i;
    }
    for (int i = 0; i < pending_count_; ++i) {
        const PendingField& p = pending_[by_order[i]];
        char item[number_form_capacity + 1];
        const char* bytes = p.text;
        std::size_t n = static_cast<std::size_t>(p.length);
        if (!(p.place >> 31)) {  // a number
            n = write_number_form(item, p.value);
            item[n++] = ' ';
            bytes = item;
        }
        Cell* cell = &cells_[p.row - 1][p.column - 1];
        for (std::size_t k = 0; k < n; ++k) *cell++ = Cell{static_cast<std::uint8_t>(bytes[k]), p.fg, p.bg};
    }
    pending_count_ = 0;
}

std::string ScreenModel::dump() const {
    settle();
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
