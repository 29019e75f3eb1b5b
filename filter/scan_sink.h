// What the scanner (scanner.h) tells while it reads one group file, and the
// interface of those who listen: the sinks. siftweed's work file and status
// fields are one sink, its hit counts another, swreport's counters a third;
// several sinks hear one scan through a FanOutSink (attached while the
// program runs) or a SinkChain (fixed where it is built, called directly).
//
// Order of the calls for every line read:
//
//   position                          the line has been read
//   then, in message mode, one of:
//     message_line                    no kill text has hit the message so far
//     hit, message_killed             the line takes the message (once per message)
//     killed_message_line             a later line of a message already killed
//   and after the message's last line:
//     message_end                     kept or killed
//   or, in line mode:
//     hit ...                         once for every kill text that gains a hit
//     line_kept or line_killed
//
// So a kept message is the lines given by message_line since the last
// message_end; a killed message is the lines given by message_line, the line
// of message_killed, then the lines of killed_message_line. Written as the
// group file holds them, each line is followed by CR LF (held_message.h);
// a message's last line is its "." line unless the file ended first. The
// byte range of message_end locates the message's bytes as they stand in
// the input (the same bytes when its lines all end in CR LF).
//
// siftweed's sinks are made and attached in the group stage's filter step
// (group_stage.cpp); a new sink goes there beside the work file's, and the
// scan itself does not change.
//
// Views (lines, kill.line) are valid only during the call; a sink that needs
// a line later copies it. Kill entries stay valid for the whole scan.
//
// Errors: an exception thrown by a sink (a failed write) ends the scan at
// once and passes out of Scanner::scan, as does a failed read. A sink whose
// failure must not stop the run catches its own errors.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "filter/kill_lists.h"

namespace siftweed {

// How far the input has been read after a line.
struct ReadPosition {
    std::int64_t bytes;   // bytes read past, from the start of the file
    std::int64_t blocks;  // the same in 128-byte blocks, rounded up, at least 1
};

// A kill text that occurs in a line.
struct Kill {
    Hit hit;                 // which list, which entry
    const KillEntry& entry;  // its kill text (and history)
    std::string_view line;   // the line it occurs in, as read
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

    virtual void position(const ReadPosition&) {}
    // A kill text gains a hit: in message mode the one that takes a message
    // (just before message_killed), in line mode every one of the line's
    // hits (before line_killed).
    virtual void hit(const Kill&) {}

    virtual void message_line(std::string_view) {}
    virtual void message_killed(const Kill&) {}
    virtual void killed_message_line(std::string_view) {}
    virtual void message_end(const MessageEnd&) {}

    virtual void line_kept(std::string_view) {}
    // After the line's hits; `first` is the first of them (the global kill
    // text, when one hit).
    virtual void line_killed(const Kill& /*first*/) {}
};

// Every call handed to each attached sink, in the order they were attached.
class FanOutSink final : public ScanSink {
public:
    void attach(ScanSink& sink) { sinks_.push_back(&sink); }

    void position(const ReadPosition& at) override {
        for (ScanSink* s : sinks_) s->position(at);
    }
    void hit(const Kill& kill) override {
        for (ScanSink* s : sinks_) s->hit(kill);
    }
    void message_line(std::string_view line) override {
        for (ScanSink* s : sinks_) s->message_line(line);
    }
    void message_killed(const Kill& kill) override {
        for (ScanSink* s : sinks_) s->message_killed(kill);
    }
    void killed_message_line(std::string_view line) override {
        for (ScanSink* s : sinks_) s->killed_message_line(line);
    }
    void message_end(const MessageEnd& end) override {
        for (ScanSink* s : sinks_) s->message_end(end);
    }
    void line_kept(std::string_view line) override {
        for (ScanSink* s : sinks_) s->line_kept(line);
    }
    void line_killed(const Kill& first) override {
        for (ScanSink* s : sinks_) s->line_killed(first);
    }

private:
    std::vector<ScanSink*> sinks_;
};

// Every call handed to each of a few sinks whose types are known where the
// chain is made, in their order, with direct calls: for the hot path of a
// run, where a FanOutSink's indirect calls would show.
template <class... Sinks>
class SinkChain final : public ScanSink {
public:
    explicit SinkChain(Sinks&... sinks) : sinks_(sinks...) {}

    void position(const ReadPosition& at) override {
        each([&](auto& s) { s.position(at); });
    }
    void hit(const Kill& kill) override {
        each([&](auto& s) { s.hit(kill); });
    }
    void message_line(std::string_view line) override {
        each([&](auto& s) { s.message_line(line); });
    }
    void message_killed(const Kill& kill) override {
        each([&](auto& s) { s.message_killed(kill); });
    }
    void killed_message_line(std::string_view line) override {
        each([&](auto& s) { s.killed_message_line(line); });
    }
    void message_end(const MessageEnd& end) override {
        each([&](auto& s) { s.message_end(end); });
    }
    void line_kept(std::string_view line) override {
        each([&](auto& s) { s.line_kept(line); });
    }
    void line_killed(const Kill& first) override {
        each([&](auto& s) { s.line_killed(first); });
    }

private:
    template <class Call>
    void each(Call&& call) {
        std::apply([&](auto&... s) { (call(s), ...); }, sinks_);
    }
    std::tuple<Sinks&...> sinks_;
};

}  // namespace siftweed
