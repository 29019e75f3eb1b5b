/*
 * Turns the scanner's callbacks into counters per kill text. In message mode the lines of a
 * message feed two lists, the texts found as compared and those found with case folded, and the
 * message end settles both into figures and clears them. In line mode the hits of a line must
 * arrive before its line_killed, which reads their number and resets it. Both lists of kill texts
 * share one numbering, so a single stamp array per search tells whether a text was already noted
 * in the current message.
 */
#include "report/kill_figures.h"

namespace swreport {

namespace {

using siftweed::CaseMode;
using siftweed::KillListId;
using siftweed::ScanMode;

bool is_signature_separator(std::string_view line) { return line == "-- " || line == "--"; }

bool is_quoted(std::string_view line) {
    const auto first = line.find_first_not_of(" \t");
    return first != std::string_view::npos && line[first] == '>';
}

std::size_t at(Place p) { return static_cast<std::size_t>(p); }

}  // namespace

void ListFigures::resize(std::size_t texts) {
    // Growing keeps the counts already there and fills new entries with zeros, so figures from
    // several scans can add up in one object.
    unique.resize(texts, 0);
    places.resize(texts, {});
    quoted_only.resize(texts, 0);
    case_misses.resize(texts, 0);
}

FigureSink::FigureSink(ScanMode mode, FigureMatchers& matchers, const siftweed::KillList* group,
                       CaseMode message_case, ListFigures& global, ListFigures& group_figures)
    : mode_(mode),
      global_(matchers.global(mode == ScanMode::line ? CaseMode::fold_a_to_z : message_case)),
      global_figures_(global),
      group_figures_(group_figures),
      global_count_(matchers.global_list().entries.size()) {
    // Line mode folds case whatever `message_case` says; this must agree with the choice made for
    // global_ in the initializer list.
    const CaseMode compared = mode == ScanMode::line ? CaseMode::fold_a_to_z : message_case;
    const std::size_t group_count = group ? group->entries.size() : 0;
    if (group) group_.emplace(*group, compared);
    // Folded matchers exist only when the main ones compare exactly. Elsewhere folded_global_
    // stays null, which switches off the screening and the case misses.
    if (compared == CaseMode::exact) {
        folded_global_ = &matchers.global(CaseMode::fold_a_to_z);
        if (group) folded_group_.emplace(*group, CaseMode::fold_a_to_z);
    }
    global_figures_.resize(global_count_);
    group_figures_.resize(group_count);
    // Stamps start at 0 and message_stamp_ at 1, so no text counts as noted before the first
    // message.
    exact_stamp_.assign(global_count_ + group_count, 0);
    folded_stamp_.assign(global_count_ + group_count, 0);
}

FigureSink::TextId FigureSink::id_of(const siftweed::Hit& hit) const {
    const auto index = static_cast<TextId>(hit.index);
    // With 10 global entries, group entry 2 becomes id 12; figures_of() takes it apart again into
    // index 2 of the group figures.
    return hit.list == KillListId::global ? index : static_cast<TextId>(global_count_) + index;
}

ListFigures& FigureSink::figures_of(TextId text, std::size_t& index) {
    if (text < global_count_) {
        index = text;
        return global_figures_;
    }
    index = text - global_count_;
    return group_figures_;
}

Place FigureSink::place_of(std::string_view line) {
    if (mode_ == ScanMode::line) return Place::body;
    // The call moves the header and signature state, so it must be made once per line, in order.
    // The empty line that ends the header still counts as header.
    if (in_header_) {
        if (line.empty()) in_header_ = false;
        return Place::header;
    }
    // The place is settled before the separator is looked at, so the "-- " line itself is still
    // body and the signature starts with the next line.
    const Place place = in_signature_ ? Place::signature : is_quoted(line) ? Place::quoted : Place::body;
    if (is_signature_separator(line)) in_signature_ = true;
    return place;
}

// What place_of() learns from a line whose own place is of no use: where
// the header and the signature begin.
void FigureSink::follow_place(std::string_view line) {
    // These steps must stay in line with the state changes of place_of(), or the places of later
    // lines in the same message come out wrong.
    if (mode_ == ScanMode::line) return;
    if (in_header_) {
        if (line.empty()) in_header_ = false;
        return;
    }
    if (!in_signature_ && is_signature_separator(line)) in_signature_ = true;
}

void FigureSink::note_exact_hits(std::string_view line, Place place) {
    const bool outside_quotes = place != Place::quoted;
    auto note = [&](TextId text) {
        // A text already noted in this message is not added again, but a later find outside quotes
        // still sets its flag. Quoted first and in the body afterwards thus ends as outside
        // quotes.
        if (exact_stamp_[text] == message_stamp_) {
            if (outside_quotes)
                for (Occurrence& o : exact_)
                    if (o.text == text) o.outside_quotes = true;
            return;
        }
        exact_stamp_[text] = message_stamp_;
        exact_.push_back({text, outside_quotes});
    };
    for (const int k : global_.all_hits(line, global_scratch_)) note(static_cast<TextId>(k));
    if (group_)
        for (const int k : group_->all_hits(line, group_scratch_)) note(static_cast<TextId>(global_count_ + k));
}

bool FigureSink::any_folded_hit(std::string_view line) {
    return folded_global_->first_hit(line) >= 0 || (folded_group_ && folded_group_->first_hit(line) >= 0);
}

bool FigureSink::may_take(std::string_view line) {
    if (!folded_global_) return true;
    // The answer is kept under the line's address and length, so that note_folded_hits() need not
    // search the same line again.
    screened_ = line.data();
    screened_size_ = line.size();
    screened_any_ = any_folded_hit(line);
    return screened_any_;
}

void FigureSink::note_folded_hits(std::string_view line) {
    if (!folded_global_) return;
    // Address and length are compared, not characters. The remembered answer is dropped after one
    // use, since another line may later stand in the same buffer.
    const bool screened = line.data() == screened_ && line.size() == screened_size_;
    screened_ = nullptr;
    if (!(screened ? screened_any_ : any_folded_hit(line))) return;
    auto note = [&](TextId text) {
        if (folded_stamp_[text] == message_stamp_) return;
        folded_stamp_[text] = message_stamp_;
        folded_.push_back(text);
    };
    for (const int k : folded_global_->all_hits(line, folded_global_scratch_)) note(static_cast<TextId>(k));
    if (folded_group_)
        for (const int k : folded_group_->all_hits(line, folded_group_scratch_)) note(static_cast<TextId>(global_count_ + k));
}

void FigureSink::hit(const siftweed::Kill& kill) {
    // In message mode message_killed() counts the place; counting it here too would double it.
    if (mode_ != ScanMode::line) return;
    std::size_t index = 0;
    ListFigures& f = figures_of(id_of(kill.hit), index);
    ++f.places[index][at(Place::body)];
    if (kill.hit.list == KillListId::group) ++group_hits_;
}

void FigureSink::message_line(const dos::Line& line) {
    follow_place(line.text);
    note_folded_hits(line.text);
}

// Its place is counted with the hit, as the run counts the hit: also for a
// message whose end is never read.
void FigureSink::message_killed(const siftweed::Kill& kill) {
    killer_ = kill.hit;
    // place_of() is called once and its result used twice, because a second call could already see
    // the state after this line.
    const Place place = place_of(kill.line.text);
    std::size_t index = 0;
    ++figures_of(id_of(killer_), index).places[index][at(place)];
    note_exact_hits(kill.line.text, place);
    note_folded_hits(kill.line.text);
}

void FigureSink::killed_message_line(const dos::Line& line) {
    note_exact_hits(line.text, place_of(line.text));
    note_folded_hits(line.text);
}

void FigureSink::message_end(const siftweed::MessageEnd& end) { end_message(end.killed); }

void FigureSink::end_message(bool killed) {
    if (killed) {
        std::size_t index = 0;
        const TextId killer = id_of(killer_);
        ListFigures& f = figures_of(killer, index);
        // The size is the number of different texts found from the killing line on. If A takes the
        // message in a quoted line and B occurs in the body below, the size is 2: A gains no
        // unique, but one quoted_only.
        if (exact_.size() == 1) ++f.unique[index];
        for (const Occurrence& o : exact_)
            if (o.text == killer && !o.outside_quotes) ++f.quoted_only[index];
    }
    // Kept messages count here as well. Text "Sale" in a message that has only "SALE" is folded
    // but not exact, so it gains a case miss; if "Sale" also occurs as written, it gains none.
    for (const TextId text : folded_) {
        if (exact_stamp_[text] == message_stamp_) continue;
        std::size_t index = 0;
        ++figures_of(text, index).case_misses[index];
    }
    exact_.clear();
    folded_.clear();
    // Moving the stamp on makes all notes of the old message stale at once, without clearing the
    // arrays. It must come after the loop above, which still compares with the old stamp.
    ++message_stamp_;
    in_header_ = true;
    in_signature_ = false;
}

// A line of a "udr" file: its group texts gained their hits already; the
// global list is searched for every text, the scanner's rule having stopped
// at the first.
void FigureSink::line_killed(const siftweed::Kill& first) {
    const std::size_t global_hits = global_.all_hits(first.line.text, global_scratch_).size();
    // One global and one group hit make 2, so no text is credited; a sum of 1 can only be the text
    // that took the line.
    if (global_hits + group_hits_ == 1) {
        std::size_t index = 0;
        ++figures_of(id_of(first.hit), index).unique[index];
    }
    group_hits_ = 0;
}

}  // namespace swreport
