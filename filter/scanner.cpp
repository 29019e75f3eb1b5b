#include "filter/scanner.h"

#include "conventions/channel.h"
#include "conventions/control.h"

namespace siftweed {

namespace {
ReadPosition position_of(const conv::InputChannel& in) { return {in.consumed(), in.blocks()}; }
}  // namespace

Scanner::Scanner(ScanMode mode, const KillList& global, const KillList* group, CaseMode message_case,
                 GlobalMatchers& matchers)
    : mode_(mode), message_case_(message_case), matchers_(matchers), global_(global), group_(group) {}

void Scanner::scan(conv::InputChannel& in, ScanSink& sink) {
    const std::int64_t bytes = in.size() - in.consumed();
    if (mode_ == ScanMode::message)
        message_rule_.emplace(matchers_, global_, group_, message_case_, bytes);
    else
        line_rule_.emplace(matchers_, global_, group_, bytes);
    if (message_rule_)
        scan_messages(in, sink);
    else
        scan_lines(in, sink);
}

void Scanner::scan_messages(conv::InputChannel& in, ScanSink& sink) {
    while (!in.at_end()) {
        ++number_;
        const std::int64_t first_byte = in.consumed();
        bool killed = false;
        bool ended = false;
        while (!in.at_end() && !ended) {
            conv::check_break();
            const std::string_view line = in.read_line();
            ended = ends_message(line);
            sink.position(position_of(in));
            if (killed) {
                sink.killed_message_line(line);  // the rest of a killed message is only read
            } else if (const auto hit = message_rule_->first_hit(line)) {
                killed = true;
                const Kill kill = kill_of(*hit, line);
                sink.hit(kill);
                sink.message_killed(kill);
            } else {
                sink.message_line(line);
            }
        }
        sink.message_end({number_, killed, first_byte, in.consumed()});
    }
}

void Scanner::scan_lines(conv::InputChannel& in, ScanSink& sink) {
    while (!in.at_end()) {
        conv::check_break();
        ++number_;
        const std::string_view line = in.read_line();
        sink.position(position_of(in));
        std::optional<Hit> first;
        line_rule_->for_each_hit(line, [&](const Hit& hit) {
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
