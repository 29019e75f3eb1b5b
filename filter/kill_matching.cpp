#include "filter/kill_matching.h"

#include <cstring>

#include "conventions/text.h"

namespace siftweed {

KillMatcher::KillMatcher(const KillList& list, CaseMode mode) : mode_(mode) {
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
        const std::string& text = list.entries[i].text;
        if (text.size() < 2) continue;  // empty and one-character kill texts never hit
        candidates_.push_back({mode == CaseMode::exact ? text : conv::upper(text), static_cast<int>(i)});
    }
}

std::string_view KillMatcher::prepare(std::string_view line) {
    if (mode_ == CaseMode::exact) return line;
    folded_.resize(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) folded_[i] = conv::upper_char(line[i]);
    return folded_;
}

bool KillMatcher::occurs(std::string_view subject, std::string_view text) {
    return subject.size() >= text.size() &&
           ::memmem(subject.data(), subject.size(), text.data(), text.size()) != nullptr;
}

int KillMatcher::first_hit(std::string_view line) {
    if (candidates_.empty()) return -1;
    const std::string_view subject = prepare(line);
    for (const auto& k : candidates_)
        if (occurs(subject, k.text)) return k.index;
    return -1;
}

}  // namespace siftweed
