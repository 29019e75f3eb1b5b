#include "filter/work_file_sink.h"

#include <cstdint>

#include "dos/channel_table.h"
#include "console/console.h"
#include "host/host_files.h"
#include "filter/work_files.h"

namespace siftweed {

namespace {
// Written over the sample field to clear it.
constexpr std::size_t sample_width = sample_blank.size();

// A message goes to the spill file once its held text leaves less than 2 %
// of the memory budget, that is from this much held text on (never, for a
// budget of 0).
std::size_t spill_threshold(std::size_t budget) {
    if (budget == 0) return SIZE_MAX;
    return budget - (budget - 1) / 50;
}

}  // namespace

WorkFileSink::WorkFileSink(const Setup& setup)
    : io_(setup),
      progress_(setup.screen),
      held_(setup.held),
      spill_at_line_bytes_(spill_threshold(setup.memory_budget)) {
    if (setup.goes_nowhere) held_.count_only();
}

void WorkFileSink::message_killed(const Kill& kill) {
    read_past(kill.line);
    held_.add_killed(kill.line);  // nothing of the message is written; the store may take it
    discarded_ += 1;
    progress_.discarded(discarded_);
    if (!io_.show_sample) return;
    progress_.settle();  // the sample goes over the blank field at once
    show(io_.screen, sample_field(discarded_), std::string_view(kill.entry.text).substr(0, sample_width));
}

void WorkFileSink::message_end(const MessageEnd& end) {
    if (!end.killed) {
        kept_ += 1;
        progress_.retained(kept_);
        if (spilled_) copy_spill_to_work_file();
        held_.write_to(io_.work_file);
        io_.work_file.line_end();  // the empty slot after the message
    } else if (spilled_) {
        drop_spill();
    }
    held_.end_message();
}

void WorkFileSink::line_killed(const Kill& first) {
    read_past(first.line);
    discarded_ += 1;
    progress_.discarded(discarded_);
}

void WorkFileSink::flush_to_spill() {
    if (!spilled_) {
        io_.channels.open_output(channel::spill_file, io_.spill_path, dos::host::Durability::scratch);
        io_.channels.stay_private(channel::spill_file);
        io_.spill_host = io_.channels.host_path(channel::spill_file);
        spilled_ = true;
    }
    held_.write_to(io_.channels.writer(channel::spill_file));
    held_.spilled();
}

// The spilled lines reach the work file byte for byte.
void WorkFileSink::copy_spill_to_work_file() {
    io_.channels.close(channel::spill_file);
    io_.channels.open_input(channel::spill_file, io_.spill_path);
    auto& spill = io_.channels.reader(channel::spill_file);
    for (std::string_view chunk = spill.read_chunk(); !chunk.empty(); chunk = spill.read_chunk())
        io_.work_file.print(chunk);
    drop_spill();
}

void WorkFileSink::drop_spill() {
    io_.channels.close(channel::spill_file);
    dos::host::remove_quietly(io_.spill_host);
    io_.spill_host.clear();
    spilled_ = false;
}

}  // namespace siftweed
