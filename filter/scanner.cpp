#include "filter/scanner.h"

#include <system_error>

#include "program/worker.h"

namespace siftweed {

Scanner::Scanner(ScanMode mode, const KillList& global, const KillList* group, CaseMode message_case,
                 GlobalMatchers& matchers, std::int64_t ahead_from)
    : mode_(mode),
      message_case_(message_case),
      matchers_(matchers),
      global_(global),
      group_(group),
      ahead_from_(ahead_from) {}

void Scanner::set_up_rule(const dos::InputChannel& in) {
    ahead_.reset();
    const std::int64_t bytes = in.size() - in.consumed();
    message_rule_.reset();
    line_rule_.reset();
    if (mode_ == ScanMode::message)
        message_rule_.emplace(matchers_, global_, group_, message_case_, bytes);
    else
        line_rule_.emplace(matchers_, global_, group_, bytes);
}

// Worth it for a file that is large, read from its start, where some kill
// text can hit and a second processor can be had.
void Scanner::start_hits_ahead(dos::InputChannel& in, std::unique_ptr<dos::InputChannel> reader) {
    lines_ = 0;
    std::shared_ptr<dos::BlockFeed> feed;
    if (!reader) {
        const TwoListMatch& rule = message_rule_ ? static_cast<const TwoListMatch&>(*message_rule_) : *line_rule_;
        if (in.consumed() != 0 || in.size() < ahead_from_ || !rule.can_hit() || dos::processors_available() < 2)
            return;
        reader = in.second_reader();
        feed = std::make_shared<dos::BlockFeed>(blocks_shared, dos::channel_buffer_size,
                                                  dos::carriage_return_map_words);
    }
    HitsAhead::Ask ask;
    if (message_rule_) {
        ask = [rule = &*message_rule_](std::string_view line, std::uint64_t index, std::vector<LineHit>& out) {
            if (Hit hit; rule->first_hit(line, hit)) out.push_back({index, hit});
        };
    } else {
        ask = [rule = &*line_rule_, scratch = KillMatcher::HitScratch{}](
                  std::string_view line, std::uint64_t index, std::vector<LineHit>& out) mutable {
            rule->for_each_hit(line, [&](const Hit& hit) { out.push_back({index, hit}); }, &scratch);
        };
    }
    if (feed) reader->lead(feed);
    try {
        ahead_ = std::make_unique<HitsAhead>(std::move(reader), std::move(ask));
    } catch (const std::system_error&) {
        return;  // no thread to be had: the scanner asks the rule itself
    }
    if (feed) in.follow(feed);
}

bool Scanner::occur(const AheadAnswer& answer, std::string_view line) const {
    const CaseMode mode = message_rule_ ? message_case_ : CaseMode::fold_a_to_z;
    for (const LineHit* h = answer.begin; h != answer.end; ++h)
        if (!text_hits(entry_of(global_, group_ ? *group_ : global_, h->hit).text, line, mode)) return false;
    return true;
}

}  // namespace siftweed
