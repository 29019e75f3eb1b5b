#include "filter/match_patterns.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "filter/match_bytes.h"

namespace siftweed::matching {

namespace {


// The distinct texts met so far, each under the id it was given first: an
// open table of ids under a hash of the text's bytes.
class TextIds {
public:
    // Room for `texts` distinct texts.
    explicit TextIds(std::size_t texts) {
        std::size_t slots = 16;
        while (slots < 2 * texts) slots *= 2;
        ids_.assign(slots, none);
    }

    // The id of the text met before that equals `text` (`text_of(id)` gives
    // the text of an id), and false; else `id`, now given to it, and true.
    template <class TextOf>
    std::pair<std::uint32_t, bool> find_or_add(std::string_view text, std::uint32_t id, TextOf text_of) {
        const std::size_t mask = ids_.size() - 1;
        for (std::size_t at = hash(text) & mask;; at = (at + 1) & mask) {
            if (ids_[at] == none) {
                ids_[at] = id;
                return {id, true};
            }
            if (text_of(ids_[at]) == text) return {ids_[at], false};
        }
    }

private:
    static constexpr std::uint32_t none = UINT32_MAX;
    static std::size_t hash(std::string_view text) {
        std::uint64_t h = text.size() * 0x9E3779B97F4A7C15ull;
        std::size_t k = 0;
        for (; k + 8 <= text.size(); k += 8) {
            std::uint64_t w;
            std::memcpy(&w, text.data() + k, sizeof w);
            h = (h ^ w) * 0xC2B2AE3D27D4EB4Full;
            h ^= h >> 31;
        }
        std::uint64_t tail = 0;
        std::memcpy(&tail, text.data() + k, text.size() - k);
        h = (h ^ tail) * 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(h >> 32);
    }
    std::vector<std::uint32_t> ids_;
};

}  // namespace

PatternSet::PatternSet(std::initializer_list<const KillList*> lists, bool fold_letters) : fold(fold_letters) {
    std::size_t total = 0, bytes = 0;
    for (const KillList* list : lists) {
        total += list->entries.size();
        for (const KillEntry& entry : list->entries) bytes += entry.text.size();
    }
    // Each text is stored folded at the end of `texts` and looked up as a
    // view of it; a text seen before is taken off again. `texts` never
    // grows beyond what is reserved, so the views stay valid.
    texts.reserve(bytes + 8);
    std::vector<std::uint32_t> pattern_of;  // per list entry, or UINT32_MAX
    pattern_of.reserve(total);
    patterns.reserve(total);
    int index = 0;
    auto text_at = [this](std::uint32_t id) {
        return std::string_view(texts.data() + patterns[id].text, patterns[id].length);
    };
    TextIds by_text(total);
    for (const KillList* list : lists) {
        for (const KillEntry& entry : list->entries) {
            const int this_index = index++;
            if (entry.text.size() < 2) {  // empty and one-character kill texts never hit
                pattern_of.push_back(UINT32_MAX);
                continue;
            }
            const std::size_t at = texts.size();
            texts += entry.text;
            if (fold) std::transform(texts.begin() + static_cast<std::ptrdiff_t>(at), texts.end(), texts.begin() + static_cast<std::ptrdiff_t>(at), fold_char);
            const std::string_view text(texts.data() + at, entry.text.size());
            const auto [id, added] = by_text.find_or_add(text, static_cast<std::uint32_t>(patterns.size()), text_at);
            if (added) {
                patterns.push_back({static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(text.size()),
                                    this_index, 0, 0});
                shortest = std::min(shortest, text.size());
                longest = std::max(longest, text.size());
                lowest = std::min(lowest, this_index);
            } else {
                texts.resize(at);
            }
            patterns[id].count += 1;
            pattern_of.push_back(id);
        }
    }
    by_text = TextIds(0);
    // The list indexes grouped by pattern, ascending within each.
    std::uint32_t at = 0;
    for (Pattern& p : patterns) {
        p.indexes = at;
        at += p.count;
        p.count = 0;
    }
    indexes.assign(at, 0);
    for (std::size_t i = 0; i < pattern_of.size(); ++i) {
        if (pattern_of[i] == UINT32_MAX) continue;
        Pattern& p = patterns[pattern_of[i]];
        indexes[p.indexes + p.count++] = static_cast<int>(i);
    }
    texts.append(8, '\0');  // so that eight bytes can be loaded at any pattern byte
    texts.shrink_to_fit();
    patterns.shrink_to_fit();
}

PatternSet::PatternSet(const PatternSet& from, int below) : fold(from.fold) {
    for (const Pattern& p : from.patterns) {
        if (p.first >= below) continue;
        Pattern kept{static_cast<std::uint32_t>(texts.size()), p.length, p.first,
                     static_cast<std::uint32_t>(indexes.size()), 0};
        texts.append(from.text_of(p), p.length);
        for (std::uint32_t k = p.indexes; k < p.indexes + p.count && from.indexes[k] < below; ++k, ++kept.count)
            indexes.push_back(from.indexes[k]);
        patterns.push_back(kept);
        shortest = std::min<std::size_t>(shortest, p.length);
        longest = std::max<std::size_t>(longest, p.length);
        lowest = std::min(lowest, p.first);
    }
    texts.append(8, '\0');
}

}  // namespace siftweed::matching
