// swreport's sink of the scanner: it counts what siftweed would keep and
// kill in one group file, the bytes the filtered text would have, and the
// hits each kill text would gain, and hands every killed message or line to
// a callback. Like siftweed's own totals, a message counts when it ends: a
// read that fails inside a message leaves that message uncounted.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "filter/scan_sink.h"
#include "report/report_model.h"

namespace swreport {

class GroupCounter final : public siftweed::ScanSink {
public:
    // A killed message (its first line) or line, with the kill text that took it.
    using OnKilled = std::function<void(std::uint64_t number, const siftweed::Hit& hit, std::string_view first_line)>;

    // `global_now` and `group_now` receive the hits, indexed like the lists.
    GroupCounter(std::vector<std::uint64_t>& global_now, std::vector<std::uint64_t>& group_now, GroupTotals& totals,
                 OnKilled on_killed)
        : global_now_(global_now), group_now_(group_now), totals_(totals), on_killed_(std::move(on_killed)) {}

    void hit(const siftweed::Kill& kill) override { pending_hits_.push_back(kill.hit); }

    void message_line(const dos::Line& line) override {
        if (lines_++ == 0) first_line_.assign(line.text);
        bytes_ += static_cast<std::int64_t>(line.text.size()) + 2;
    }
    void message_killed(const siftweed::Kill& kill) override {
        if (lines_++ == 0) first_line_.assign(kill.line.text);
        killer_ = kill.hit;
    }
    void message_end(const siftweed::MessageEnd& end) override {
        if (end.killed) {
            ++totals_.killed;
            count_pending_hits();
            on_killed_(end.number, killer_, first_line_);
        } else {
            ++totals_.kept;
            totals_.bytes_after += bytes_ + 2;  // its lines and one empty line
        }
        lines_ = 0;
        bytes_ = 0;
    }

    void line_kept(const dos::Line& line) override {
        ++totals_.kept;
        totals_.bytes_after += static_cast<std::int64_t>(line.text.size()) + 2;
    }
    void line_killed(const siftweed::Kill& first) override {
        ++totals_.killed;
        count_pending_hits();
        on_killed_(first.number, first.hit, first.line.text);
    }
    // siftweed keeps the bytes from the first Ctrl-Z on behind the filtered text.
    void after_text(std::string_view bytes) override { totals_.bytes_after += static_cast<std::int64_t>(bytes.size()); }

private:
    void count_pending_hits() {
        for (const siftweed::Hit& hit : pending_hits_)
            (hit.list == siftweed::KillListId::global ? global_now_ : group_now_)[static_cast<std::size_t>(hit.index)] += 1;
        pending_hits_.clear();
    }

    std::vector<std::uint64_t>& global_now_;
    std::vector<std::uint64_t>& group_now_;
    GroupTotals& totals_;
    OnKilled on_killed_;
    std::vector<siftweed::Hit> pending_hits_;  // of the message or line being read
    std::string first_line_;                   // of the message being read
    std::size_t lines_ = 0;
    std::int64_t bytes_ = 0;                   // of its lines with their line ends
    siftweed::Hit killer_{};                   // the hit that took it
};

}  // namespace swreport
