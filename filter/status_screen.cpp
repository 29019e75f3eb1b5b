#include "filter/status_screen.h"

#include <algorithm>
#include <cstdint>

namespace siftweed {

namespace {

constexpr std::string_view upper_half_block = "\xDF";
constexpr std::string_view lower_half_block = "\xDC";
constexpr std::string_view full_block = "\xDB";

struct Label {
    Field at;
    std::string_view text;
};
constexpr Label labels[] = {
    {{3, 30}, "SIFTWEED 7.2"},
    {{5, 31}, "Read file name:"},
    {{7, 16}, "Input file size:"},
    {{9, 10}, "Read at byte position:"},
    {{10, 13}, "Messages  retained:"},
    {{11, 13}, "Messages discarded:"},
};

}  // namespace

void show(dos::Console& screen, Field at, std::string_view text) { screen.print_text_at(at.row, at.column, text); }

void show(dos::Console& screen, Field at, dos::Single number) { screen.print_number_at(at.row, at.column, number); }

void show(dos::Console& screen, Field at, std::int64_t number) { screen.print_number_at(at.row, at.column, number); }

Field sample_field(dos::Single discarded) {
    if (discarded < 100000) return field::sample;
    char text[dos::number_form_capacity];
    // The count is printed from the discarded field's column on: its sign
    // position, then its digits (or exponent form).
    const int last = field::discarded.column + static_cast<int>(dos::write_number_form(text, discarded)) - 1;
    return last < field::sample.column ? field::sample : Field{field::sample.row, last + 2};
}

ProgressFields::~ProgressFields() {
    // The fields as they stand when a scan ends, or an error or a break
    // ends it; this must not raise.
    try {
        settle();
    } catch (...) {
    }
}

void ProgressFields::hold_large(Count& due, dos::Single count) {
    const std::size_t length = dos::number_form_length(count);
    if (due.due) {
        const std::size_t held = due.length ? due.length : dos::number_form_length(due.value);
        if (length < held) {
            // Printed now, out of sight: the 64 lines to the next print run on.
            const unsigned lines = lines_held_;
            print_due();
            lines_held_ = lines;
        }
    }
    due.length = length;
    take(due, count);
}

void ProgressFields::print_due() {
    // The due fields, the one given longest ago first: the counts given
    // before the position's latest value, then the position, then those
    // given after it; of two counts on the same side, the one given last
    // comes last.
    const Count* const first_count = last_count_ == &retained_ ? &discarded_ : &retained_;
    const Count* const counts[] = {first_count, last_count_};
    for (const Count* count : counts)
        if (count->due && !count->after_position) show_count(*count);
    if (position_.due) siftweed::show(screen_, field::position, position_.value);
    for (const Count* count : counts)
        if (count->due && count->after_position) show_count(*count);
    position_.due = retained_.due = discarded_.due = false;
    lines_held_ = 0;
}

void ProgressFields::show_count(const Count& count) {
    if (&count == &retained_) {
        siftweed::show(screen_, field::retained, count.value);
        return;
    }
    siftweed::show(screen_, field::discarded, count.value);
    siftweed::show(screen_, sample_field(count.value), sample_blank);
}

void draw_status_screen(dos::Console& screen) {
    screen.cls();
    screen.color(colour::blue);
    for (int column = 1; column <= 80; ++column) show(screen, {1, column}, upper_half_block);
    for (int column = 1; column <= 80; ++column) show(screen, {23, column}, lower_half_block);
    // The side edges come last, so the corners end as full blocks.
    for (int row = 1; row <= 23; ++row) show(screen, {row, 1}, full_block);
    for (int row = 1; row <= 23; ++row) show(screen, {row, 80}, full_block);
    screen.color(colour::cyan);
    for (const auto& label : labels) show(screen, label.at, label.text);
    screen.color(colour::bright_white);
}

}  // namespace siftweed
