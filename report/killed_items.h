// swreport's witness of the scan (filter/run_actor.h): it hands every killed
// message or line to a callback, with the kill text that took it and the
// message's first line (in line mode the line itself). The counts, the bytes
// and the hits come from the run's own record, not from here.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "filter/scan_sink.h"

namespace swreport {

class KilledItems final : public siftweed::ScanSink {
public:
    using OnKilled = std::function<void(std::uint64_t number, const siftweed::Hit& hit, const std::string& kill_text,
                                        std::string_view first_line)>;
    explicit KilledItems(OnKilled on_killed) : on_killed_(std::move(on_killed)) {}

    void message_line(const dos::Line& line) override {
        if (lines_++ == 0) first_line_.assign(line.text);
    }
    void message_killed(const siftweed::Kill& kill) override {
        if (lines_++ == 0) first_line_.assign(kill.line.text);
        killer_ = kill.hit;
        killer_text_ = &kill.entry.text;
    }
    void message_end(const siftweed::MessageEnd& end) override {
        if (end.killed) on_killed_(end.number, killer_, *killer_text_, first_line_);
        lines_ = 0;
    }
    void line_killed(const siftweed::Kill& first) override {
        on_killed_(first.number, first.hit, first.entry.text, first.line.text);
    }

private:
    OnKilled on_killed_;
    std::string first_line_;  // of the message being read
    std::size_t lines_ = 0;
    siftweed::Hit killer_{};  // the hit that took it
    const std::string* killer_text_ = nullptr;
};

}  // namespace swreport
