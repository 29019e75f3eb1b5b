// siftweed's sink: what no kill text took goes to the work file, and the
// status fields show the progress. In message mode a kept message is written
// with its lines and one empty line; in line mode a kept line alone.
//
// Each line reaches the work file as its text followed by CR LF; a line read
// with exactly those bytes is written as it was read.
//
// A message is held in the held message (held_message.h), which this sink
// fills, of at most 1000 lines and of at most the memory budget's worth of
// text; a longer one passes through the spill file, which is copied to the
// work file byte for byte when the message is kept and dropped when it is
// killed.
#pragma once
#include <cstddef>
#include <string>

#include "dos/text_channel.h"
#include "dos/number_form.h"
#include "filter/held_message.h"
#include "filter/scan_sink.h"
#include "filter/status_screen.h"

namespace dos {
class Channels;
class Console;
}  // namespace dos

namespace siftweed {

class WorkFileSink final : public ScanSink {
public:
    static constexpr std::size_t buffer_slots = 1000;

    struct Setup {
        dos::Console& screen;
        dos::OutputChannel& work_file;
        dos::Channels& channels;  // where the spill file is opened
        std::string spill_path;    // work directory + "siftweed.tmp"
        std::string& spill_host;   // the spill file's host path while one exists, else ""
        HeldMessage& held;         // the message being read, filled here
        bool show_sample;          // the kill text that takes a message is shown (no -SAMPLE)
        std::size_t memory_budget; // bytes of line text the buffer may hold
        // A work file that goes nowhere (a run that writes no file): what is
        // kept is only counted, however long a message, and nothing spills.
        bool goes_nowhere = false;
    };
    explicit WorkFileSink(const Setup& setup);
    WorkFileSink(const WorkFileSink&) = delete;
    WorkFileSink& operator=(const WorkFileSink&) = delete;

    // Messages (message mode) or lines (line mode) written and killed so far.
    dos::Single kept() const { return kept_; }
    dos::Single discarded() const { return discarded_; }

    // Called for every line read: kept here, so that a scan that knows this
    // type calls them directly.
    void message_line(const dos::Line& line) override {
        read_past(line);
        held_.add(line);
        if (!io_.goes_nowhere && (held_.lines() == buffer_slots || held_.line_bytes() >= spill_at_line_bytes_))
            flush_to_spill();
    }
    void message_killed(const Kill& kill) override;
    void killed_message_line(const dos::Line& line) override {
        read_past(line);
        held_.add_killed(line);
    }
    void message_end(const MessageEnd& end) override;
    [[gnu::always_inline]] void line_kept(const dos::Line& line) override {
        read_past(line);
        if (io_.goes_nowhere)
            io_.work_file.pass_lines(static_cast<std::int64_t>(line.text.size()) + 2);
        else if (line.text_then_crlf)
            io_.work_file.print_ending_in_crlf(line.bytes);
        else
            io_.work_file.print_line(line.text);
        kept_ += 1;
        progress_.retained(kept_);
    }
    void line_killed(const Kill& first) override;
    // The bytes behind the group file's text go to the work file unchanged.
    void after_text(std::string_view bytes) override { io_.work_file.print(bytes); }

private:
    // The position field: how far the group file has been read, in whole
    // 128-byte blocks, rounded up, at least one.
    void read_past(const dos::Line& line) {
        const std::int64_t bytes = line.end_byte();
        progress_.position(bytes <= 128 ? 128 : (bytes + 127) / 128 * 128);
    }
    void flush_to_spill();
    void copy_spill_to_work_file();
    void drop_spill();

    Setup io_;
    ProgressFields progress_;
    HeldMessage& held_;
    std::size_t spill_at_line_bytes_;  // from this much held line text on, a message is spilled
    bool spilled_ = false;
    dos::Single kept_ = 0;
    dos::Single discarded_ = 0;
};

}  // namespace siftweed
