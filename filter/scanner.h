// The scanner: the one reading loop of the filter. It reads one group file
// line by line to the end of its data, applies the hit rules of its mode
// (hit_rules.h) and tells a sink what it finds (scan_sink.h). It writes
// nothing and changes nothing; what becomes of a line is the sinks' work.
//
// Message mode: a message is a run of lines up to and including the first
// line whose first character is "." (or up to the end of the file); the
// first kill text that hits one of its lines (global list first, then the
// group list) takes the message, and its later lines are only read.
//
// Line mode ("udr" files): every line is a unit of its own; a..z are always
// folded; the first global kill text that hits and every group kill text
// that hits gain a hit, and the line is killed when any did.
//
// The lines come from a line source (line_source.h): a group file's input
// channel, or lines held in memory.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "errors/control.h"
#include "dos/line_source.h"
#include "filter/hit_rules.h"
#include "filter/kill_lists.h"
#include "filter/scan_sink.h"

namespace siftweed {

enum class ScanMode { message, line };

// A group file whose extension is "udr" is read in line mode (exactly these
// letters; group names are lower case).
inline ScanMode scan_mode_for(std::string_view extension) {
    return extension == "udr" ? ScanMode::line : ScanMode::message;
}

class Scanner {
public:
    // `group` is null when no group kill list is present. `message_case` is
    // the comparison of message mode (line mode always folds). The global
    // list's matcher comes from `matchers`, built there once for a run. The
    // texts and the number of entries of both lists must stay as they are
    // while the scanner lives; hit counts and dates may change.
    Scanner(ScanMode mode, const KillList& global, const KillList* group, CaseMode message_case,
            GlobalMatchers& matchers);

    // Reads `in` from where it stands to the end of its data, then hands on
    // the bytes behind the data; the hit rule is set up for what is left of
    // it. A keyboard break is noticed after every line and every part of
    // those bytes. Errors of the input or of the sink pass out (see
    // scan_sink.h). `Source` is a dos::LineSource and `Sink` a ScanSink:
    // through a base class they are called through the interface; a type
    // that is final (an input channel; a sink of a final type or a SinkChain
    // of them) is called directly, which keeps the hot path of a run short.
    template <class Source, class Sink>
    void scan(Source& in, Sink& sink) {
        set_up_rule(in.data_left());
        if (message_rule_)
            scan_messages(in, sink);
        else
            scan_lines(in, sink);
        for (std::string_view rest = in.read_rest_chunk(); !rest.empty(); rest = in.read_rest_chunk()) {
            dos::check_break();
            sink.after_text(rest);
        }
    }

    // From now on a line of message mode is searched only where `screen`
    // (null: none) says a kill text may take it.
    void screen_lines_with(LineScreen* screen) { screen_ = screen; }

private:
    void set_up_rule(std::int64_t bytes);
    template <class Source, class Sink>
    void scan_messages(Source& in, Sink& sink);
    template <class Source, class Sink>
    void scan_lines(Source& in, Sink& sink);
    Kill kill_of(const Hit& hit, const dos::Line& line) const {
        return Kill{hit, entry_of(global_, group_ ? *group_ : global_, hit), line, number_};
    }

    ScanMode mode_;
    CaseMode message_case_;
    GlobalMatchers& matchers_;
    const KillList& global_;
    const KillList* group_;
    std::optional<MessageHitRule> message_rule_;  // the rule of the scanner's mode
    std::optional<LineHitRule> line_rule_;
    std::uint64_t number_ = 0;  // the message or line being read
    LineScreen* screen_ = nullptr;
};

template <class Source, class Sink>
void Scanner::scan_messages(Source& in, Sink& sink) {
    while (!in.at_end()) {
        ++number_;
        std::int64_t first_byte = -1;
        std::int64_t end_byte = 0;
        bool killed = false;
        bool ended = false;
        while (!in.at_end() && !ended) {
            dos::check_break();
            const dos::Line line = in.next_line();
            if (first_byte < 0) first_byte = line.first_byte;
            end_byte = line.end_byte();
            ended = ends_message(line.text);
            if (killed) {
                sink.killed_message_line(line);  // the rest of a killed message is only read
            } else if (Hit hit; (!screen_ || screen_->may_take(line.text)) && message_rule_->first_hit(line.text, hit)) {
                killed = true;
                const Kill kill = kill_of(hit, line);
                sink.hit(kill);
                sink.message_killed(kill);
            } else {
                sink.message_line(line);
            }
        }
        sink.message_end({number_, killed, first_byte, end_byte});
    }
}

template <class Source, class Sink>
void Scanner::scan_lines(Source& in, Sink& sink) {
    while (!in.at_end()) {
        dos::check_break();
        ++number_;
        const dos::Line line = in.next_line();
        std::optional<Hit> first;
        line_rule_->for_each_hit(line.text, [&](const Hit& hit) {
            sink.hit(kill_of(hit, line));
            if (!first) first = hit;
        });
        if (first)
            sink.line_killed(kill_of(*first, line));
        else
            sink.line_kept(line);
    }
}

}  // namespace siftweed
