// The kill matcher against a plain substring search, under every search of
// the short texts, in both case modes: the first hit and every hit of each
// line.
//
// Control byte: bit 0 folds a..z; bit 1 joins the texts as two lists (the
// first half, then the rest). Data: kill texts, each ended by a line feed,
// then the lines, separated by byte 0 (a line may be several megabytes when
// the input asks for repetition).
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "filter/kill_lists.h"
#include "filter/kill_matching.h"
#include "fuzz_support.h"

namespace {

using siftweed::CaseMode;
using siftweed::KillList;
using siftweed::KillMatcher;
using siftweed::ShortSearch;

std::string folded(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

// The indexes, in order, of the texts of two characters or more that occur.
std::vector<int> plain_hits(const std::vector<std::string>& texts, std::string_view line, bool fold) {
    const std::string subject = fold ? folded(line) : std::string(line);
    std::vector<int> out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (texts[i].size() < 2) continue;
        if (subject.find(fold ? folded(texts[i]) : texts[i]) != std::string::npos) out.push_back(static_cast<int>(i));
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    using namespace fuzz;
    const Input in = take_input(bytes, size);
    const bool fold = in.control & 1;
    const bool joined = in.control & 2;
    const std::size_t split_at = in.data.find('\0');
    const std::string_view listed = std::string_view(in.data).substr(0, split_at);
    std::vector<std::string> texts;
    for (std::size_t from = 0; from < listed.size() && texts.size() < 400;) {
        const std::size_t end = std::min(listed.find('\n', from), listed.size());
        texts.emplace_back(listed.substr(from, end - from));
        from = end + 1;
    }
    std::vector<std::string_view> lines;
    if (split_at != std::string::npos) {
        std::string_view rest = std::string_view(in.data).substr(split_at + 1);
        while (lines.size() < 64) {
            const std::size_t end = std::min(rest.find('\0'), rest.size());
            lines.push_back(rest.substr(0, end));
            if (end == rest.size()) break;
            rest.remove_prefix(end + 1);
        }
    }
    KillList first, then;
    const std::size_t half = joined ? texts.size() / 2 : texts.size();
    for (std::size_t i = 0; i < texts.size(); ++i) (i < half ? first : then).entries.push_back({texts[i], 0, {}});
    const CaseMode mode = fold ? CaseMode::fold_a_to_z : CaseMode::exact;
    for (const ShortSearch search :
         {ShortSearch::fastest, ShortSearch::byte_pairs, ShortSearch::anchors, ShortSearch::every_pair}) {
        KillMatcher m = joined ? KillMatcher(first, then, mode, {search}) : KillMatcher(first, mode, {search});
        KillMatcher::HitScratch scratch;
        for (const std::string_view line : lines) {
            const std::vector<int> expected = plain_hits(texts, line, fold);
            FUZZ_CHECK(m.first_hit(line) == (expected.empty() ? -1 : expected.front()), "first hit");
            FUZZ_CHECK(std::as_const(m).all_hits(line, scratch) == expected, "every hit");
        }
    }
    return 0;
}
