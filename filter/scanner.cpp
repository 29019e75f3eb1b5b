/*
 * Builds afresh, for each scan, the one hit rule that the scanner's mode needs.
 */
#include "filter/scanner.h"

namespace siftweed {

// The lists and matchers are only referred to, so they must outlive the scanner.
Scanner::Scanner(ScanMode mode, const KillList& global, const KillList* group, CaseMode message_case,
                 GlobalMatchers& matchers)
    : mode_(mode), message_case_(message_case), matchers_(matchers), global_(global), group_(group) {}

void Scanner::set_up_rule(std::int64_t bytes) {
    message_rule_.reset();
    line_rule_.reset();
    // scan() picks its loop by whether message_rule_ is set, so line mode must leave it empty.
    if (mode_ == ScanMode::message)
        message_rule_.emplace(matchers_, global_, group_, message_case_, bytes);
    else
        line_rule_.emplace(matchers_, global_, group_, bytes);
}

}  // namespace siftweed
