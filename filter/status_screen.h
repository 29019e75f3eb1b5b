// The status screen of the group stage: a frame of block characters, the
// title and five labels, and the fields the stages print their values into.
#pragma once
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "dos/number_form.h"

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
Field sample_field(dos::Single discarded);

// What a kill prints into the sample field before its sample, if any: as
// wide as the widest sample.
inline constexpr std::string_view sample_blank = "                         ";

// Clears the screen and draws frame, title and labels; leaves colour 15.
void draw_status_screen(dos::Console& screen);

// A value printed at its field and followed by the end of the line.
void show(dos::Console& screen, Field at, std::string_view text);
void show(dos::Console& screen, Field at, dos::Single number);
void show(dos::Console& screen, Field at, std::int64_t number);

// The position and retained fields of a scan, which change with every line
// read, and the discarded count of line mode, which changes with every line
// killed, printed only when the screen may be looked at: before anything
// else is printed (settle()), every 64 lines, so that a terminal follows the
// progress, and when this goes. This is the one place where printing is
// held back; the console and its screen model write every print at once. Each is then printed with its latest value,
// in the order the latest values were given. Nothing between two prints of
// a field can be seen, and a later value covers every cell of an earlier
// one (all grow; a count whose form is shorter than the one held, which
// happens from ten million on, has the held one printed first), so the screen is the same as if every value had been
// printed when it was given. The discarded count is printed with the blank
// sample field after it, as a kill prints them; where the count's growth
// moves the sample field on (sample_field), the cell left between them was
// blanked by the earlier value's sample field.
class ProgressFields {
public:
    explicit ProgressFields(dos::Console& screen) : screen_(screen) {}
    ~ProgressFields();
    ProgressFields(const ProgressFields&) = delete;
    ProgressFields& operator=(const ProgressFields&) = delete;

    // After every line read: the bytes read so far, in whole 128-byte blocks.
    void position(std::int64_t bytes) {
        position_.value = bytes;
        position_.due = true;
        retained_.after_position = false;
        discarded_.after_position = false;
        if (++lines_held_ == lines_per_settle) settle();
    }
    void retained(dos::Single count) { hold(retained_, count); }
    // A line killed: the count of those discarded so far.
    void discarded(dos::Single count) { hold(discarded_, count); }
    // Prints what is due.
    void settle() {
        if (position_.due || retained_.due || discarded_.due) print_due();
    }

private:
    static constexpr unsigned lines_per_settle = 64;
    struct Position {
        std::int64_t value = 0;
        bool due = false;
    };
    // The order in which the due fields were last given is kept without
    // numbering every value given (the position is given with every line):
    // each count notes whether it came after the position's latest value,
    // and of the two counts the one given last is known.
    struct Count {
        dos::Single value = 0;
        bool due = false;
        bool after_position = false;  // given after the position's latest value
        std::size_t length = 0;       // of a count's form from ten million on, else 0
    };
    // A count is held back like the position, except that one whose form is
    // shorter than the held one's has the held one printed first, so that
    // the cells only the longer form covers show what they would. Printing
    // every count from ten million on instead made line mode on a file of
    // 1 GB (22 million lines, no kill text) take 1.41 s on one CPU, against
    // 1.14 s held back (bench/run, time per byte against 100 MB 1.46 and 1.10).
    void hold(Count& due, dos::Single count) {
        if (!(count < 10000000.0f)) {
            hold_large(due, count);
            return;
        }
        due.length = 0;
        take(due, count);
    }
    void take(Count& due, dos::Single count) {
        due.value = count;
        due.due = true;
        due.after_position = true;
        last_count_ = &due;
    }
    void hold_large(Count& due, dos::Single count);
    void print_due();
    void show_count(const Count& count);

    dos::Console& screen_;
    Position position_;
    Count retained_;
    Count discarded_;
    const Count* last_count_ = &discarded_;  // of the two, the one given last
    unsigned lines_held_ = 0;
};

}  // namespace siftweed
