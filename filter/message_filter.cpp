/*
 * Reads the group file message by message and writes those that no kill text hits to the work
 * file. Lines collect in a buffer; when it is full they move to a spill file, which is copied
 * ahead of the remaining buffer if the message is kept, or deleted if it is killed. The killed
 * flag sits in the shared group state and carries the verdict from the kill test to the end of the
 * message.
 */
#include "filter/message_filter.h"

#include <unistd.h>

#include "conventions/control.h"
#include "conventions/text.h"
#include "filter/hit_rules.h"
#include "filter/run_context.h"
#include "filter/status_screen.h"
#include "filter/work_files.h"

namespace siftweed {

namespace {

class MessageFilter {
public:
    MessageFilter(RunContext& run, std::string& spill_host)
        : run_(run),
          group_(run.group),
          in_(run.files.reader(channel::group_file)),
          out_(run.files.writer(channel::work_file)),
          rule_(run.global_kills, run.group_kills, run.group_kills_present,
                run.options.case_fold ? CaseMode::fold_a_to_z : CaseMode::exact),
          spill_host_(spill_host),
          baseline_(run.message_memory_budget) {}

    void run() {
        while (!in_.at_end()) filter_one_message();
    }

private:
    void filter_one_message() {
        message_ended_ = false;
        while (!in_.at_end() && !message_ended_) take_line();
        // Either branch leaves no spill file and a cleared flag, and the lines after them empty
        // the buffer, because the next message starts from that state.
        if (!group_.killed) {
            group_.retained += 1;
            show(run_.screen, field::retained, group_.retained);
            // The spill holds the earlier lines, so it must go out before the buffer. A message of
            // 2500 short lines spills after 1000 and 2000 lines and leaves 500 in the buffer.
            if (spilled_) copy_spill_to_work_file();
            out_.print(buffer_.text());
            out_.line_end();  // the empty slot after the message
        } else {
            if (spilled_) drop_spill();
            group_.killed = false;
        }
        next_slot_ = 1;
        buffer_.clear();
        group_.first_chars.clear();
    }

    void take_line() {
        conv::check_break();
        const std::string_view line = in_.read_line();
        group_.first_chars.clear();
        if (!line.empty()) group_.first_chars.push_back(line.front());
        // Worked out before the early return below; otherwise a discarded message would not be
        // seen to end and would swallow the ones after it.
        message_ended_ = ends_message(line);
        position_.show(run_.screen, in_.blocks() * 128);
        if (!group_.killed) kill_test(line);
        if (group_.killed) return;  // the rest of a discarded message is only read
        buffer_.add(line);
        // Held at 0 because the unsigned subtraction would wrap round once the text outgrows the
        // budget. With a budget of 268435456 bytes, less than 2 percent is left from 263066747
        // bytes on, line ends not counted.
        const std::size_t measure = baseline_ > buffer_.line_bytes() ? baseline_ - buffer_.line_bytes() : 0;
        if (next_slot_ == MessageBuffer::slots || measure * 100.0 / baseline_ < 2)
            flush_to_spill();
        else
            ++next_slot_;
    }

    void kill_test(std::string_view line) {
        const auto hit = rule_.first_hit(line);
        if (!hit) return;
        KillEntry& entry = entry_of(run_.global_kills, run_.group_kills, *hit);
        group_.killed = true;
        group_.discarded += 1;
        show(run_.screen, field::discarded, group_.discarded);
        show(run_.screen, field::sample, group_.sample_blank);
        if (!run_.options.no_sample) show(run_.screen, field::sample, std::string_view(entry.text).substr(0, 25));
        if (!run_.options.no_history) {
            entry.hits += 1;
            entry.last_hit = run_.today();
        }
    }

    std::string spill_path() const { return run_.work_dir + spill_file_name; }

    void flush_to_spill() {
        if (!spilled_) {
            run_.files.open_output(channel::spill_file, spill_path());
            spill_host_ = run_.files.host_path(channel::spill_file);
            spilled_ = true;
        }
        run_.files.writer(channel::spill_file).print(buffer_.text());
        buffer_.clear();
        next_slot_ = 1;
    }

    // The spilled lines reach the work file byte for byte.
    void copy_spill_to_work_file() {
        // The channel is still open for output here, so it is closed first and then reopened to
        // read the file from its start.
        run_.files.close(channel::spill_file);
        run_.files.open_input(channel::spill_file, spill_path());
        auto& spill = run_.files.reader(channel::spill_file);
        for (std::string_view chunk = spill.read_chunk(); !chunk.empty(); chunk = spill.read_chunk())
            out_.print(chunk);
        drop_spill();
    }

    void drop_spill() {
        run_.files.close(channel::spill_file);
        ::unlink(spill_host_.c_str());
        spill_host_.clear();
        spilled_ = false;
    }

    RunContext& run_;
    GroupState& group_;
    conv::InputChannel& in_;
    conv::OutputChannel& out_;
    MessageHitRule rule_;
    // Belongs to the caller, so it still names the spill file when an exception leaves the filter
    // in the middle of a message.
    std::string& spill_host_;
    const std::size_t baseline_;
    LineField position_{field::position};
    MessageBuffer buffer_;
    std::size_t next_slot_ = 1;
    bool spilled_ = false;
    bool message_ended_ = false;
};

}  // namespace

void filter_messages(RunContext& run, std::string& spill_host) { MessageFilter(run, spill_host).run(); }

}  // namespace siftweed
