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
#include "conventions/screen_model.h"

#include <array>
#include <cstring>

#include "conventions/error.h"

namespace conv {

namespace {

constexpr int text_rows = 24;
constexpr int zone_width = 14;

// Unicode code points of the code page 437 characters. 0 shows as a blank.
constexpr char32_t cp437_code_points[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

struct Utf8 {
    char bytes[4];
    std::uint8_t length;
};

constexpr Utf8 encode(char32_t cp) {
    Utf8 u{};
    if (cp < 0x80) {
        u.bytes[0] = static_cast<char>(cp);
        u.length = 1;
    } else if (cp < 0x800) {
        u.bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
        u.bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
        u.length = 2;
    } else {
        u.bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
        u.bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        u.bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
        u.length = 3;
    }
    return u;
}

constexpr std::array<Utf8, 256> make_glyphs() {
    std::array<Utf8, 256> glyphs{};
    for (int i = 0; i < 256; ++i) glyphs[i] = encode(cp437_code_points[i]);
    return glyphs;
}

constexpr std::array<Utf8, 256> glyphs = make_glyphs();

bool is_blank(std::uint8_t ch) { return ch == ' ' || ch == 0; }

}  // namespace

std::string_view cp437_glyph(std::uint8_t ch) {
    const Utf8& g = glyphs[ch];
    return {g.bytes, g.length};
}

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

}  // namespace conv
