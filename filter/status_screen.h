// The status screen of the group stage: a frame of block characters, the
// title and five labels, and the fields the stages print their values into.
#pragma once
#include <cstdint>
#include <string_view>

#include "conventions/console.h"
#include "conventions/number_form.h"

namespace siftweed {

namespace colour {
inline constexpr int blue = 1;
inline constexpr int cyan = 3;
inline constexpr int bright_white = 15;
}  // namespace colour

// Where the values go: row and column of each field.
struct Field {
    int row;
    int column;
};
namespace field {
inline constexpr Field name{5, 48};
inline constexpr Field size{7, 34};
inline constexpr Field position{9, 34};
inline constexpr Field retained{10, 34};
inline constexpr Field discarded{11, 34};
inline constexpr Field sample{11, 40};
inline constexpr Field cleaning{13, 13};
inline constexpr Field error_number{22, 1};
}  // namespace field

// The sample field of a group that has discarded `discarded` messages or
// lines. A count of six or more digits reaches column 40 and beyond; the
// sample then starts two columns after the count's last character, so that
// one blank stays between them.
Field sample_field(conv::Single discarded);

// Clears the screen and draws frame, title and labels; leaves colour 15.
void draw_status_screen(conv::Console& screen);

// A value printed at its field and followed by the end of the line.
void show(conv::Console& screen, Field at, std::string_view text);
void show(conv::Console& screen, Field at, conv::Single number);
void show(conv::Console& screen, Field at, std::int64_t number);

// A whole-number field printed after every line read. Printing the value it
// already shows would rewrite the same cells and leave the cursor at column 1
// of the next row; only that cursor move is made then. Nothing else may write
// into the field while this keeps it.
class LineField {
public:
    explicit LineField(Field at) : at_(at) {}
    void show(conv::Console& screen, std::int64_t value) {
        if (value == shown_) {
            screen.locate(at_.row + 1, 1);
            return;
        }
        siftweed::show(screen, at_, value);
        shown_ = value;
    }

private:
    Field at_;
    std::int64_t shown_ = -1;
};

}  // namespace siftweed
