// The screen model: cursor placement and colours, the wrap before an item,
// the column-80 rule, scrolling of the text area, number items, and the dump
// byte for byte.
#include "console/screen_model.h"

#include <gtest/gtest.h>

#include "raised.h"

#include <iterator>
#include <ostream>
#include <string>

#include "console/cp437.h"
#include "errors/error.h"

namespace {

using dos::ScreenModel;

// Turns the name member of a case struct into the test's name suffix, so each case table below can
// share it. GoogleTest wants these suffixes unique within a suite and made of letters, digits and
// underscores, which is why the case names are written like identifiers.
template <class Case>
std::string case_name(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// The bytes of a row as the model holds them, trailing blanks cut.
std::string row_text(const ScreenModel& m, int row) {
    std::string s;
    for (int c = 1; c <= ScreenModel::columns; ++c) s += static_cast<char>(m.cell(row, c).ch);
    // In a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole string
    // goes and an empty row reads as "". Only the byte 32 is cut: a 0 byte at the end would stay.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// Puts the cursor just after column 80 of `row`.
void fill_to_column_80(ScreenModel& m, int row) {
    // locate refuses column 81, so the place after the last column can be reached only by
    // printing. One byte fits the one cell left in column 80, so it is written there and not moved
    // to the next row.
    m.locate(row, 80);
    m.print_item("x");
}

// Gives every row of the text area and row 25 a text naming it.
void label_rows(ScreenModel& m) {
    // Each row is placed with locate because a line end on row 24 would scroll the labels already
    // written. The cursor is left on row 25 behind its label, so a caller has to place it again
    // before printing.
    for (int r = 1; r <= ScreenModel::rows; ++r) {
        m.locate(r, 1);
        m.print_item("row " + std::to_string(r));
    }
}

// The action is a plain function pointer, so only lambdas without captures can be passed; the
// model therefore comes as an argument, and the inner lambda binds it by reference.
int error_number_of(void (*action)(ScreenModel&), ScreenModel& m) {
    return testutil::error_raised_by([&] { action(m); });
}

// ---------------------------------------------------------------- cursor placement

struct PlaceCase {
    const char* name;
    int row;
    int column;
    int error;  // 0 when the place is valid
};

// GoogleTest prints the parameter of a failing case through this operator; without it the message
// would show the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const PlaceCase& c) { return os << c.name; }

class CursorPlacement : public testing::TestWithParam<PlaceCase> {};

TEST_P(CursorPlacement, AcceptsTheScreenAndRaisesFiveOutsideIt) {
    const PlaceCase& c = GetParam();
    ScreenModel m;
    // A start that no case in the table asks for, so a refused placement that still moved the
    // cursor would show in the catch branch.
    m.locate(7, 9);
    try {
        m.locate(c.row, c.column);
        // Reached only when locate accepted the place, so a case that expects error 5 fails here.
        // In the other direction, a valid place that raises fails on the comparison of e.number
        // with 0.
        EXPECT_EQ(c.error, 0);
        EXPECT_EQ(m.row(), c.row);
        EXPECT_EQ(m.column(), c.column);
    } catch (const dos::BasicError& e) {
        EXPECT_EQ(e.number, c.error);
        // A failed placement leaves the cursor where it was.
        EXPECT_EQ(m.row(), 7);
        EXPECT_EQ(m.column(), 9);
    }
}

// Both sides of each limit: rows 1 and 25 pass while 0 and 26 raise, columns 1 and 80 pass while 0
// and 81 raise. Column 81 is refused here although column() reports it after a character in column
// 80.
INSTANTIATE_TEST_SUITE_P(
    Places, CursorPlacement,
    testing::Values(PlaceCase{"top_left", 1, 1, 0}, PlaceCase{"top_right", 1, 80, 0},
                    PlaceCase{"row_25_outside_the_text_area", 25, 1, 0},
                    PlaceCase{"bottom_right", 25, 80, 0}, PlaceCase{"row_0", 0, 1, 5},
                    PlaceCase{"row_26", 26, 1, 5}, PlaceCase{"column_0", 1, 0, 5},
                    PlaceCase{"column_81", 1, 81, 5}, PlaceCase{"negative_row", -1, 5, 5}),
    case_name<PlaceCase>);

// ---------------------------------------------------------------- colours

struct ColourCase {
    const char* name;
    int colour;
    int error;
};

std::ostream& operator<<(std::ostream& os, const ColourCase& c) { return os << c.name; }

class Colour : public testing::TestWithParam<ColourCase> {};

TEST_P(Colour, AcceptsZeroToThirtyOneAndRaisesFiveOtherwise) {
    const ColourCase& c = GetParam();
    ScreenModel m;
    // Colour 3 is not in the case table, so finding it again after an error proves that the
    // refused value was not stored.
    m.set_foreground(3);
    try {
        m.set_foreground(c.colour);
        EXPECT_EQ(c.error, 0);
        EXPECT_EQ(m.foreground(), c.colour);
    } catch (const dos::BasicError& e) {
        EXPECT_EQ(e.number, c.error);
        EXPECT_EQ(m.foreground(), 3);
    }
}

// The accepted range is 0 to 31, blinking colours included; -1 and 32 are the nearest values
// outside it.
INSTANTIATE_TEST_SUITE_P(
    Colours, Colour,
    testing::Values(ColourCase{"black", 0, 0}, ColourCase{"bright_white", 15, 0},
                    ColourCase{"first_blinking", 16, 0}, ColourCase{"last_blinking", 31, 0},
                    ColourCase{"negative", -1, 5}, ColourCase{"beyond_blinking", 32, 5}),
    case_name<ColourCase>);

TEST(Colour, NewCharactersTakeItAndOldOnesKeepTheirs) {
    ScreenModel m;
    m.set_foreground(1);
    m.print_item("a");
    m.set_foreground(15);
    m.print_item("b");
    // Whole cells are compared, so the byte and the colour are checked together. The first cell
    // must still hold 1 although the current colour has become 15.
    EXPECT_EQ(m.cell(1, 1), (dos::Cell{'a', 1, 0}));
    EXPECT_EQ(m.cell(1, 2), (dos::Cell{'b', 15, 0}));
}

// ---------------------------------------------------------------- items and the row end

struct ItemCase {
    const char* name;
    int start_column;  // 81: just after a character in column 80
    int length;
    int first_row;     // where the item's first byte lands, from row 5
    int first_column;
    int end_row;       // the cursor after the item
    int end_column;
};

std::ostream& operator<<(std::ostream& os, const ItemCase& c) { return os << c.name; }

class ItemWrap : public testing::TestWithParam<ItemCase> {};

TEST_P(ItemWrap, ItemThatDoesNotFitStartsOnTheNextRow) {
    const ItemCase& c = GetParam();
    ScreenModel m;
    // 81 stands for a state that locate cannot set, so it is made by filling column 80 first.
    if (c.start_column == 81) {
        fill_to_column_80(m, 5);
    } else {
        m.locate(5, c.start_column);
    }
    // The first byte differs from the others so that the check finds where the item starts; with
    // one letter throughout, an item begun too early would also match. The guard is needed because
    // writing a letter to item[0] of an empty string is undefined.
    std::string item(static_cast<std::size_t>(c.length), 'z');
    if (!item.empty()) item[0] = 'Q';
    m.print_item(item);
    // An empty item has no first byte to look for, so only the cursor is checked, which must still
    // wait at column 81 of row 5.
    if (!item.empty()) {
        EXPECT_EQ(m.cell(c.first_row, c.first_column).ch, 'Q');
    }
    EXPECT_EQ(m.row(), c.end_row);
    EXPECT_EQ(m.column(), c.end_column);
}

// The room left is 80 - column + 1. From column 71 that is 10: an item of 10 bytes ends at column
// 81 of the same row, one of 11 starts on row 6 and ends at column 12. An item of 100 bytes from
// column 1 has no better row to go to, so 80 bytes fill row 5, 20 go to row 6, and the cursor
// stands at 21.
INSTANTIATE_TEST_SUITE_P(
    Items, ItemWrap,
    testing::Values(
        ItemCase{"whole_row_from_column_1", 1, 80, 5, 1, 5, 81},
        ItemCase{"longer_than_a_row_from_column_1_is_not_moved", 1, 100, 5, 1, 6, 21},
        ItemCase{"exactly_the_room_left", 71, 10, 5, 71, 5, 81},
        ItemCase{"one_more_than_the_room_left", 71, 11, 6, 1, 6, 12},
        ItemCase{"one_byte_in_column_80", 80, 1, 5, 80, 5, 81},
        ItemCase{"two_bytes_in_column_80", 80, 2, 6, 1, 6, 3},
        ItemCase{"after_column_80", 81, 1, 6, 1, 6, 2},
        ItemCase{"empty_item_after_column_80_stays", 81, 0, 5, 81, 5, 81}),
    case_name<ItemCase>);

// What follows a character written in column 80.
enum class Next { character, line_end };

struct RowEndCase {
    const char* name;
    int row;
    Next next;
    int end_row;
    int end_column;
    // When set, the text area must have moved up by one row, so row 1 shows the label of row 2.
    bool scrolls;
};

std::ostream& operator<<(std::ostream& os, const RowEndCase& c) { return os << c.name; }

class ColumnEighty : public testing::TestWithParam<RowEndCase> {};

TEST_P(ColumnEighty, CursorWaitsJustAfterTheRow) {
    const RowEndCase& c = GetParam();
    ScreenModel m;
    label_rows(m);
    fill_to_column_80(m, c.row);
    // Checked before anything follows: filling column 80 must not move the cursor by itself, not
    // even on row 24, where moving on would mean scrolling.
    EXPECT_EQ(m.row(), c.row);
    EXPECT_EQ(m.column(), 81);
    if (c.next == Next::character) {
        m.print_item("y");
        // After row 24 the scroll has to come first, so the character lands in column 1 of row 24
        // again and not on row 25.
        EXPECT_EQ(m.cell(c.end_row, 1).ch, 'y');
    } else {
        m.line_end();
    }
    EXPECT_EQ(m.row(), c.end_row);
    EXPECT_EQ(m.column(), c.end_column);
    EXPECT_EQ(row_text(m, 1), c.scrolls ? "row 2" : "row 1");
    // Only the label is compared, because in the row 25 case the row also holds the x that was put
    // in column 80.
    EXPECT_EQ(row_text(m, 25).substr(0, 6), "row 25");
}

// A line end from column 81 moves one row, not two: from row 23 it reaches row 24 without
// scrolling. From row 25 the cursor goes back into the text area, to row 24, and rows 1 to 24
// scroll while row 25 keeps its text.
INSTANTIATE_TEST_SUITE_P(
    RowEnds, ColumnEighty,
    testing::Values(
        RowEndCase{"line_end_moves_one_row", 10, Next::line_end, 11, 1, false},
        RowEndCase{"character_goes_to_the_next_row", 10, Next::character, 11, 2, false},
        RowEndCase{"line_end_on_row_23_does_not_scroll", 23, Next::line_end, 24, 1, false},
        RowEndCase{"line_end_on_row_24_scrolls", 24, Next::line_end, 24, 1, true},
        RowEndCase{"character_after_row_24_scrolls", 24, Next::character, 24, 2, true},
        RowEndCase{"line_end_on_row_25_scrolls_the_text_area", 25, Next::line_end, 24, 1, true}),
    case_name<RowEndCase>);

// ---------------------------------------------------------------- scrolling and clearing

TEST(Scrolling, MovesRowsOneToTwentyFourUpAndKeepsRowTwentyFive) {
    ScreenModel m;
    label_rows(m);
    m.locate(24, 1);
    m.line_end();
    // Each label has moved up one row, so row 1 holds "row 2" and row 23 holds "row 24"; the label
    // of row 1 is gone.
    for (int r = 1; r <= 23; ++r) EXPECT_EQ(row_text(m, r), "row " + std::to_string(r + 1)) << "row " << r;
    EXPECT_EQ(row_text(m, 24), "");
    EXPECT_EQ(row_text(m, 25), "row 25");
    EXPECT_EQ(m.row(), 24);
    EXPECT_EQ(m.column(), 1);
}

TEST(Scrolling, LongTextRunsOnAcrossScrolledRows) {
    ScreenModel m;
    m.locate(24, 1);
    // One item of 161 bytes, longer than a row but starting in column 1, so it stays where it is.
    // It fills row 24 with a, scrolls and fills it with b, then scrolls again for c, which leaves
    // the three parts on rows 22, 23 and 24.
    m.print_item(std::string(80, 'a') + std::string(80, 'b') + "c");
    EXPECT_EQ(row_text(m, 22), std::string(80, 'a'));
    EXPECT_EQ(row_text(m, 23), std::string(80, 'b'));
    EXPECT_EQ(row_text(m, 24), "c");
    EXPECT_EQ(row_text(m, 25), "");
}

TEST(Clear, BlanksTheTextAreaOnlyAndHomesTheCursor) {
    ScreenModel m;
    EXPECT_FALSE(m.cleared_once());
    // This leaves the cursor on row 25, so the later check for row 1, column 1 proves that clear
    // moved it.
    label_rows(m);
    m.set_foreground(14);
    m.clear();
    for (int r = 1; r <= 24; ++r) EXPECT_EQ(row_text(m, r), "") << "row " << r;
    EXPECT_EQ(row_text(m, 25), "row 25");
    EXPECT_EQ(m.row(), 1);
    EXPECT_EQ(m.column(), 1);
    EXPECT_EQ(m.foreground(), 14);
    EXPECT_TRUE(m.cleared_once());
}

// ---------------------------------------------------------------- number items

TEST(NumberItem, IsTheNumberFormAndOneBlank) {
    ScreenModel m;
    m.print_number(dos::Single{3});
    m.print_number(dos::Single{-1});
    m.print_number(dos::Single{0.5f});
    m.print_number(std::int64_t{384});
    // The items are " 3 ", "-1 ", " .5 " and " 384 ", with a blank in the sign's place for numbers
    // that are not negative. That is 3 + 3 + 4 + 5 = 15 bytes, so the cursor is at 16; row_text
    // cuts the last blank, and only the column shows that it was written.
    EXPECT_EQ(row_text(m, 1), " 3 -1  .5  384");
    EXPECT_EQ(m.column(), 16);
}

TEST(NumberItem, ThatDoesNotFitMovesWholeToTheNextRow) {
    ScreenModel m;
    m.locate(9, 76);
    m.print_number(std::int64_t{12345});  // " 12345 ": 7 bytes, 5 left
    // No part of the number may stay behind on row 9; its 7 bytes start in column 1 of row 10,
    // which puts the cursor at column 8.
    EXPECT_EQ(row_text(m, 9), "");
    EXPECT_EQ(row_text(m, 10), " 12345");
    EXPECT_EQ(m.row(), 10);
    EXPECT_EQ(m.column(), 8);
}

TEST(NumberItem, AsAFieldOverwritesOnlyItsCellsAndEndsTheLine) {
    ScreenModel m;
    m.locate(9, 1);
    m.print_item(std::string(60, '.'));
    m.locate(9, 34);
    m.print_number(std::int64_t{1234567});
    m.line_end();
    // The number takes 9 cells, columns 34 to 42. The 33 dots in front and the 18 in columns 43 to
    // 60 stay, so neither the item nor the line end blanks the rest of the row.
    EXPECT_EQ(row_text(m, 9), std::string(33, '.') + " 1234567 " + std::string(18, '.'));
    EXPECT_EQ(m.row(), 10);
    EXPECT_EQ(m.column(), 1);
}

// ---------------------------------------------------------------- the dump

struct DumpCase {
    const char* name;
    // Draws on a fresh model; being a function pointer, it takes only lambdas without captures.
    void (*draw)(ScreenModel&);
    const char* dump;
};

std::ostream& operator<<(std::ostream& os, const DumpCase& c) { return os << c.name; }

class Dump : public testing::TestWithParam<DumpCase> {};

TEST_P(Dump, IsByteExact) {
    const DumpCase& c = GetParam();
    ScreenModel m;
    c.draw(m);
    EXPECT_EQ(m.dump(), c.dump);
}

// The text goes through print_item and so follows the wrap rule: bytes that do not fit behind the
// given column would start on the next row. The length travels with the view, so a 0 byte can be
// drawn too.
void at(ScreenModel& m, int row, int column, std::string_view bytes) {
    m.locate(row, column);
    m.print_item(bytes);
}

// The dump is UTF-8, one line end per row, down to the last row that is not blank; a blank screen
// gives no bytes at all. Byte 0 counts as a blank and is cut at the end of a row, while byte 255
// becomes a no-break space and is kept.
INSTANTIATE_TEST_SUITE_P(
    Screens, Dump,
    testing::Values(
        DumpCase{"blank_screen_is_empty", [](ScreenModel&) {}, ""},
        DumpCase{"one_row", [](ScreenModel& m) { at(m, 1, 1, "abc"); }, "abc\n"},
        DumpCase{"leading_empty_rows_stay", [](ScreenModel& m) { at(m, 3, 2, "abc"); }, "\n\n abc\n"},
        DumpCase{"trailing_blanks_go_inner_blanks_stay", [](ScreenModel& m) { at(m, 1, 1, "a  b   "); },
                 "a  b\n"},
        DumpCase{"full_row_has_80_characters",
                 [](ScreenModel& m) {
                     // 79 bytes and then a single one, so that the y shows whether column 80
                     // reaches the dump.
                     at(m, 1, 1, std::string(79, 'x'));
                     m.print_item("y");
                 },
                 "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxy\n"},
        DumpCase{"row_25_after_24_empty_rows", [](ScreenModel& m) { at(m, 25, 1, "x"); },
                 "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\nx\n"},
        DumpCase{"block_characters", [](ScreenModel& m) { at(m, 1, 1, "\xDB\xDC\xDF"); },
                 "\xE2\x96\x88\xE2\x96\x84\xE2\x96\x80\n"},
        DumpCase{"graphics_for_1_and_127", [](ScreenModel& m) { at(m, 1, 1, "\x01\x7F"); },
                 "\xE2\x98\xBA\xE2\x8C\x82\n"},
        DumpCase{"tab_and_carriage_return_as_graphics", [](ScreenModel& m) { at(m, 1, 1, "\t\r"); },
                 "\xE2\x97\x8B\xE2\x99\xAA\n"},
        DumpCase{"zero_is_a_blank", [](ScreenModel& m) { at(m, 1, 1, std::string("a\0b\0", 4)); }, "a b\n"},
        DumpCase{"letters_above_127", [](ScreenModel& m) { at(m, 1, 1, "\x82\x9A\xE1"); },
                 "\xC3\xA9\xC3\x9C\xC3\x9F\n"},
        DumpCase{"character_255_is_no_blank", [](ScreenModel& m) { at(m, 1, 1, "a\xFF"); },
                 "a\xC2\xA0\n"},
        DumpCase{"cleared_screen_keeps_row_25",
                 [](ScreenModel& m) {
                     at(m, 25, 1, "status");
                     at(m, 1, 1, "gone");
                     m.clear();
                 },
                 "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\nstatus\n"}),
    case_name<DumpCase>);

// The range stops at 126 because 127 has a graphic of its own, as one of the dump cases shows.
TEST(Glyphs, PrintableAsciiIsItself) {
    for (int ch = 32; ch <= 126; ++ch)
        EXPECT_EQ(dos::cp437_glyph(static_cast<std::uint8_t>(ch)), std::string(1, static_cast<char>(ch))) << ch;
}

// ---------------------------------------------------------------- changes

TEST(Generation, MovesOnWithEveryChange) {
    ScreenModel m;
    using Change = void (*)(ScreenModel&);
    // The changes run in this order on one model, and each is compared with the value just before
    // it. The check asks only for a different value, not for a step of one.
    const Change all[] = {
        [](ScreenModel& s) { s.locate(2, 2); },  [](ScreenModel& s) { s.set_foreground(4); },
        [](ScreenModel& s) { s.print_item("a"); }, [](ScreenModel& s) { s.print_number(std::int64_t{1}); },
        [](ScreenModel& s) { s.line_end(); },     [](ScreenModel& s) { s.clear(); },
    };
    for (std::size_t i = 0; i < std::size(all); ++i) {
        const auto before = m.generation();
        all[i](m);
        EXPECT_NE(m.generation(), before) << "change " << i;
    }
    // Taking a dump only reads the model, so it must not count as a change.
    const auto before = m.generation();
    (void)m.dump();
    EXPECT_EQ(m.generation(), before);
}

TEST(Generation, FailedPlacementChangesNothing) {
    ScreenModel m;
    const auto before = m.generation();
    // Both refused calls come before the one comparison, so neither a bad place nor a bad colour
    // may move the value on before raising.
    EXPECT_EQ(error_number_of([](ScreenModel& s) { s.locate(26, 1); }, m), 5);
    EXPECT_EQ(error_number_of([](ScreenModel& s) { s.set_foreground(32); }, m), 5);
    EXPECT_EQ(m.generation(), before);
}

}  // namespace
