// What the scanner (scanner.h) tells while it reads one group file, and the
// interface of those who listen: the sinks. siftweed's work file and status
// fields are one sink, its hit counts another, its run record a third,
// swreport's counters a fourth; several sinks hear one scan through a
// SinkChain (fixed where it is built, called directly).
//
// Order of the calls for every line read, in message mode one of:
//     message_line                    no kill text has hit the message so far
//     hit, message_killed             the line takes the message (once per message)
//     killed_message_line             a later line of a message already killed
//   and after the message's last line:
//     message_end                     kept or killed
// or, in line mode:
//     hit ...                         once for every kill text that gains a hit
//     line_kept or line_killed
// and after the last line, for the bytes behind the data:
//     after_text ...                  each part of them, in order (none when there are none)
//
// Every call for a line carries the line as read (dos::Line: its text, its
// bytes with their line end, where they stand in the input), so that no
// sink needs to ask the input anything. So a kept message is the lines given
// by message_line since the last message_end; a killed message is the lines
// given by message_line, the line of message_killed, then the lines of
// killed_message_line. Written as the group file holds them, each line's
// text is followed by CR LF; a message's last line is its "." line unless
// the file ended first. The byte range of message_end is the message's
// bytes as they stand in the input.
//
// siftweed's sinks are made in the group stage's filter step
// (group_stage.cpp); a new sink goes there beside the work file's, and the
// scan itself does not change.
//
// Views (lines, kill.line, the bytes behind the data) are valid only during
// the call; a sink that needs them later copies them. Kill entries stay
// valid for the whole scan.
//
// Errors: an exception thrown by a sink (a failed write) ends the scan at
// once and passes out of Scanner::scan, as does a failed read. A sink whose
// failure must not stop the run catches its own errors.
#pragma once
#include <cstdint>
#include <string_view>
#include <tuple>

#include "dos/line_source.h"
#include "filter/kill_lists.h"

namespace siftweed {

// A kill text that occurs in a line.
struct Kill {
    Hit hit;                 // which list, which entry
    const KillEntry& entry;  // its kill text (and history)
    const dos::Line& line;   // the line it occurs in, as read
    std::uint64_t number;    // the message (message mode) or line (line mode), from 1
};

// The end of a message.
struct MessageEnd {
    std::uint64_t number;     // from 1
    bool killed;
    std::int64_t first_byte;  // the message's bytes in the input: [first_byte, end_byte)
    std::int64_t end_byte;
};

class ScanSink {
public:
    virtual ~ScanSink() = default;

    // A kill text gains a hit: in message mode the one that takes a message
    // (just before message_killed), in line mode every one of the line's
    // hits (before line_killed).
    virtual void hit(const Kill&) {}

    virtual void message_line(const dos::Line&) {}
    virtual void message_killed(const Kill&) {}
    virtual void killed_message_line(const dos::Line&) {}
    virtual void message_end(const MessageEnd&) {}

    virtual void line_kept(const dos::Line&) {}
    // After the line's hits; `first` is the first of them (the global kill
    // text, when one hit).
    virtual void line_killed(const Kill& /*first*/) {}

    // A part of the bytes from the first Ctrl-Z on (after the last line).
    virtual void after_text(std::string_view) {}
};

// What a scan in message mode may ask before it searches a line for the
// kill texts: whether any can take it at all. A listener that searches every
// line more widely anyway answers from that search, and the scan is spared
// its own where the answer is no: swreport searches each line of a group
// compared case for case with a..z folded, and a text that occurs as
// written occurs folded too (30 group files of 3 MB, 2000 texts, one CPU:
// swreport 0.145 -> 0.111 s). The sinks then hear the line as always.
class LineScreen {
public:
    // False only when no kill text of the group's lists occurs in `line` as
    // the scan compares.
    virtual bool may_take(std::string_view line) = 0;

protected:
    ~LineScreen() = default;
};

// Every call handed to each of a few sinks whose types are known where the
// chain is made, in their order, with direct calls: for the hot path of a
// run, where indirect calls would show.
template <class... Sinks>
class SinkChain final : public ScanSink {
public:
    explicit SinkChain(Sinks&... sinks) : sinks_(sinks...) {}

    void hit(const Kill& kill) override {
        each([&](auto& s) { s.hit(kill); });
    }
    void message_line(const dos::Line& line) override {
        each([&](auto& s) { s.message_line(line); });
    }
    void message_killed(const Kill& kill) override {
        each([&](auto& s) { s.message_killed(kill); });
    }
    void killed_message_line(const dos::Line& line) override {
        each([&](auto& s) { s.killed_message_line(line); });
    }
    void message_end(const MessageEnd& end) override {
        each([&](auto& s) { s.message_end(end); });
    }
    void line_kept(const dos::Line& line) override {
        each([&](auto& s) { s.line_kept(line); });
    }
    void line_killed(const Kill& first) override {
        each([&](auto& s) { s.line_killed(first); });
    }
    void after_text(std::string_view bytes) override {
        each([&](auto& s) { s.after_text(bytes); });
    }

private:
    template <class Call>
    void each(Call&& call) {
        std::apply([&](auto&... s) { (call(s), ...); }, sinks_);
    }
    std::tuple<Sinks&...> sinks_;
};

}  // namespace siftweed
