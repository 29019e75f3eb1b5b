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
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "filter/hit_rules.h"
#include "filter/kill_lists.h"
#include "filter/scan_sink.h"

namespace conv {
class InputChannel;
}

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

    // Reads `in` from where it stands to the end of its data; the hit rule is
    // set up for what is left of it. A keyboard
    // break is noticed after every line. Errors of the input or of the sink
    // pass out (see scan_sink.h).
    void scan(conv::InputChannel& in, ScanSink& sink);

private:
    void scan_messages(conv::InputChannel& in, ScanSink& sink);
    void scan_lines(conv::InputChannel& in, ScanSink& sink);
    Kill kill_of(const Hit& hit, std::string_view line) const {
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
};

}  // namespace siftweed
