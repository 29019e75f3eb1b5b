// What each kill text does in the scan of a group file, beyond its hits: a
// sink of the scanner (scan_sink.h) beside the run's own, so that every
// figure follows the hit rules and the message boundaries of the kill itself.
//
// A unit is a message (message mode) or a line (line mode). For each kill
// text of the global and the group kill list it counts
//   unique       the units it takes in which no other kill text that applies
//                to the group occurs at all: what it alone is responsible for;
//   places       of the units it takes, where its first hit lies: the header
//                (the lines up to the first empty one), the body, a quoted
//                line (a body line whose first character after blanks and
//                tabs is ">"), or the signature (body lines after a line
//                "-- " or "--"; a quoted line there counts as signature);
//                a line of a "udr" file is body;
//   quoted_only  the units it takes in which it occurs in quoted lines only;
//   case_misses  in a group compared case for case (message mode without
//                -CASE): the units it would hit with a..z folded, and does
//                not hit as compared.
//
// Only the lines of a unit that some kill text hits are searched for every
// kill text: the scanner has found that no text occurs in the lines before
// the one that takes a message, and in a kept unit no text occurs at all. A
// group compared case for case is searched once more with a..z folded, and
// again for every text only on a line where a folded text occurs.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "filter/hit_rules.h"
#include "filter/kill_lists.h"
#include "filter/scan_sink.h"
#include "filter/scanner.h"

namespace swreport {

enum class Place { header, body, quoted, signature };
inline constexpr std::size_t place_count = 4;

// The figures of the kill texts of one list, by 0-based entry.
struct ListFigures {
    std::vector<std::uint64_t> unique;
    std::vector<std::array<std::uint64_t, place_count>> places;
    std::vector<std::uint64_t> quoted_only;
    std::vector<std::uint64_t> case_misses;

    void resize(std::size_t texts);
};

// The matchers the figures search with beyond the scanner's: the global kill
// list's in each case mode, built once for the run (global_kill_list_loaded).
class FigureMatchers {
public:
    void use(const siftweed::KillList& global) {
        global_ = &global;
        matchers_.forget();
    }
    siftweed::KillMatcher& global(siftweed::CaseMode mode) { return matchers_.of(*global_, mode); }
    const siftweed::KillList& global_list() const { return *global_; }

private:
    const siftweed::KillList* global_ = nullptr;
    siftweed::GlobalMatchers matchers_;
};

class FigureSink final : public siftweed::ScanSink, public siftweed::LineScreen {
public:
    // `group` is null without a group kill list; `message_case` as the
    // scanner's. The figures are added to `global` and `group_figures`.
    FigureSink(siftweed::ScanMode mode, FigureMatchers& matchers, const siftweed::KillList* group,
               siftweed::CaseMode message_case, ListFigures& global, ListFigures& group_figures);

    void hit(const siftweed::Kill& kill) override;
    void message_line(const dos::Line& line) override;
    void message_killed(const siftweed::Kill& kill) override;
    void killed_message_line(const dos::Line& line) override;
    void message_end(const siftweed::MessageEnd& end) override;
    void line_killed(const siftweed::Kill& first) override;

    // In a group compared case for case, the folded search the figures make
    // of every line is made first, and answers for the scan too (a text that
    // occurs as written occurs folded): screens() says so.
    bool screens() const { return folded_global_ != nullptr; }
    bool may_take(std::string_view line) override;

private:
    // A kill text as one number: the global entries first, then the group's.
    using TextId = std::uint32_t;
    struct Occurrence {
        TextId text;
        bool outside_quotes;  // it occurs in a line that is no quoted line
    };

    Place place_of(std::string_view line);
    void follow_place(std::string_view line);
    void note_exact_hits(std::string_view line, Place place);
    bool any_folded_hit(std::string_view line);
    void note_folded_hits(std::string_view line);
    void end_message(bool killed);
    ListFigures& figures_of(TextId text, std::size_t& index);
    TextId id_of(const siftweed::Hit& hit) const;

    siftweed::ScanMode mode_;
    siftweed::KillMatcher& global_;  // in the group's case mode
    std::optional<siftweed::KillMatcher> group_;
    siftweed::KillMatcher* folded_global_ = nullptr;  // only in a group compared case for case
    std::optional<siftweed::KillMatcher> folded_group_;
    // The line the scan asked about last, and the answer, until the sinks
    // hear that line.
    const char* screened_ = nullptr;
    std::size_t screened_size_ = 0;
    bool screened_any_ = false;
    // A scratch of each matcher's own: each answer is read before the next.
    siftweed::KillMatcher::HitScratch global_scratch_, group_scratch_, folded_global_scratch_, folded_group_scratch_;
    ListFigures& global_figures_;
    ListFigures& group_figures_;
    std::size_t global_count_;

    // The message being read.
    bool in_header_ = true;
    bool in_signature_ = false;
    siftweed::Hit killer_{};
    std::vector<Occurrence> exact_;   // every text that occurs, once each
    std::vector<TextId> folded_;      // every text that occurs with a..z folded, once each
    std::vector<std::uint32_t> exact_stamp_, folded_stamp_;  // by text: the message it was last noted in
    std::uint32_t message_stamp_ = 1;
    std::uint64_t group_hits_ = 0;  // line mode: group texts that gained a hit from the line
};

}  // namespace swreport
