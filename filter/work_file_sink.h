// siftweed's sink: what no kill text took goes to the work file, and the
// status fields show the progress. In message mode a kept message is written
// with its lines and one empty line; in line mode a kept line alone.
//
// A kept line (line mode) or the lines of a kept message that stand in the
// group file's buffer with their CR LF are written from there (the buffer is
// lent to the work file), not copied line by line (held_message.h).
//
// A message is held in the message buffer, of at most 1000 lines and of at
// most the memory budget's worth of text; a longer one passes through the
// spill file, which is copied to the work file byte for byte when the
// message is kept and dropped when it is killed.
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

class WorkFileSink final : public ScanSink, private dos::RefillWatcher {
public:
    static constexpr std::size_t buffer_slots = 1000;

    struct Setup {
        dos::Console& screen;
        dos::OutputChannel& work_file;
        dos::InputChannel& group_file;  // what is scanned
        dos::Channels& channels;  // where the spill file is opened
        std::string spill_path;    // work directory + "siftweed.tmp"
        std::string& spill_host;   // the spill file's host path while one exists, else ""
        bool show_sample;          // the kill text that takes a message is shown (no -SAMPLE)
        std::size_t memory_budget; // bytes of line text the buffer may hold
    };
    explicit WorkFileSink(const Setup& setup);
    ~WorkFileSink();
    WorkFileSink(const WorkFileSink&) = delete;
    WorkFileSink& operator=(const WorkFileSink&) = delete;

    // Messages (message mode) or lines (line mode) written and killed so far.
    dos::Single kept() const { return kept_; }
    dos::Single discarded() const { return discarded_; }

    // Called for every line read: kept here, so that a scan that knows this
    // type calls them directly.
    void position(const ReadPosition& at) override { progress_.position(at.blocks * 128); }
    void message_line(std::string_view line) override {
        held_.add(line, io_.group_file.line_with_crlf());
        if (held_.lines() == buffer_slots || held_.line_bytes() >= spill_at_line_bytes_) flush_to_spill();
    }
    void message_killed(const Kill& kill) override;
    void message_end(const MessageEnd& end) override;
    void line_kept(std::string_view line) override {
        const std::string_view in_place = io_.group_file.line_with_crlf();
        if (!in_place.empty())
            io_.work_file.print_lent(in_place);
        else
            io_.work_file.print_line(line);
        kept_ += 1;
        progress_.retained(kept_);
    }
    void line_killed(const Kill& first) override;

private:
    void before_refill() override { held_.keep_copy(); }
    void flush_to_spill();
    void copy_spill_to_work_file();
    void drop_spill();

    Setup io_;
    ProgressFields progress_;
    HeldMessage held_;
    std::size_t spill_at_line_bytes_;  // from this much held line text on, a message is spilled
    bool spilled_ = false;
    dos::Single kept_ = 0;
    dos::Single discarded_ = 0;
};

}  // namespace siftweed
