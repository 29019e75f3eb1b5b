#include "filter/window_choice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "filter/byte_odds.h"
#include "filter/match_bytes.h"

namespace siftweed::matching {

namespace {

// How often each window key occurs among the windows of some patterns: kill
// texts are pieces of the lines they are meant for, so a window that many of
// them hold, wherever in them, is taken to be that common in lines as well.
class WindowCounts {
public:
    // Room for `windows` distinct keys; `sieved` when most keys to be asked
    // about will be of windows that were not counted (those of a whole list
    // asked of the counts of a sample of it): a clear bit of `present_` (a
    // smaller table, under another hash) then says so without walking the
    // slots.
    void clear(std::size_t windows, bool sieved) {
        std::size_t slots = 16;
        unsigned bits = 6;  // of the positions of `present_`: four per slot
        while (slots < 2 * windows) slots *= 2, ++bits;
        slots_.assign(slots, Slot{});
        present_.assign(sieved ? slots / 16 : 0, 0);
        present_shift_ = 64 - bits;
    }
    void add(std::uint64_t key) {
        if (!present_.empty()) {
            const std::uint32_t pos = present_at(key);
            present_[pos >> 6] |= std::uint64_t(1) << (pos & 63);
        }
        Slot& at = slots_[slot(key)];
        at.key = key;
        ++at.count;
    }
    std::uint32_t operator[](std::uint64_t key) const {
        if (!present_.empty() && !bit_set(present_.data(), present_at(key))) return 0;
        return slots_[slot(key)].count;
    }
    // Asks for the key's first slot to be fetched from memory: the slots are
    // met in no order, and a lookup waits for its slot, so the counting
    // fetches those of the keys a few windows ahead.
    void prefetch(std::uint64_t key) const {
        __builtin_prefetch(&slots_[home(key)]);
        if (!present_.empty()) __builtin_prefetch(&present_[present_at(key) >> 6]);
    }

private:
    struct Slot {
        std::uint64_t key = 0;
        std::uint32_t count = 0;  // 0: the slot is empty
    };
    std::size_t home(std::uint64_t key) const {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (slots_.size() - 1);
    }
    std::uint32_t present_at(std::uint64_t key) const {
        return static_cast<std::uint32_t>((key * 0xC2B2AE3D27D4EB4Full) >> present_shift_);
    }
    // The key's slot, or the empty one where it would go.
    std::size_t slot(std::uint64_t key) const {
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = home(key);
        while (slots_[at].count != 0 && slots_[at].key != key) at = (at + 1) & mask;
        return at;
    }
    std::vector<Slot> slots_;
    std::vector<std::uint64_t> present_;  // a bit set for each key counted, when sieved
    unsigned present_shift_ = 58;
};

// How many windows are filed under a key so far, counted in a table of
// hashed keys (two keys that meet in it only look more shared than they are)
// with room for about four times the windows to be filed, at most 2^18.
class KeyLoads {
public:
    void clear(std::size_t windows) {
        bits_ = 10;
        while (bits_ < 18 && (std::size_t(1) << bits_) < 4 * windows) ++bits_;
        count_.assign(std::size_t(1) << bits_, 0);
    }
    std::uint32_t& operator[](std::uint64_t key) { return count_[at(key)]; }
    void prefetch(std::uint64_t key) const { __builtin_prefetch(&count_[at(key)]); }

private:
    std::size_t at(std::uint64_t key) const { return (key * 0xC2B2AE3D27D4EB4Full) >> (64 - bits_); }
    unsigned bits_ = 10;
    std::vector<std::uint32_t> count_;
};

// A verification costs about this many lookups.
constexpr double verification_cost = 4.0;

// Width and step are chosen on about this many bytes of long patterns.
constexpr std::size_t sample_bytes = 1 << 15;

// The patterns of a set at least `long_from` bytes long, and the tables of
// their windows while one width after the other is tried.
class WindowChooser {
public:
    WindowChooser(const PatternSet& set, std::size_t long_from) : set_(set), patterns(set.patterns), long_from_(long_from) {}

    // The long patterns whose id is a multiple of `every`, from `first` on
    // and before `end`: a sample of them.
    template <class F>
    void for_each_long(std::size_t every, F&& f, std::uint32_t first = 0, std::uint32_t end = UINT32_MAX) const {
        end = std::min<std::uint32_t>(end, static_cast<std::uint32_t>(patterns.size()));
        for (std::uint32_t id = first; id < end; id += static_cast<std::uint32_t>(every))
            if (patterns[id].length >= long_from_) f(id, patterns[id]);
    }

    // How many keys ahead the counting and the choice fetch a key's slot.
    static constexpr std::size_t fetch_ahead = 16;

    // The windows of `w` bytes of some long patterns, with their keys and
    // odds: the greater of what a window's bytes give and its share among
    // the windows counted, those of the patterns whose id is a multiple of
    // `counted_every` (its own occurrence left out).
    struct Windows {
        std::vector<std::uint32_t> ids;    // the patterns, ...
        std::vector<std::uint32_t> start;  // ... where the windows of each begin, and the end
        std::vector<std::uint64_t> keys;
        std::vector<double> odds;
    };

    // The patterns and keys of `out`: the long patterns whose id is a
    // multiple of `every`, from `first` on and before `end`.
    void window_keys(std::size_t w, std::size_t every, std::uint32_t first, std::uint32_t end, Windows& out) const {
        out.ids.clear();
        out.start.clear();
        out.keys.clear();
        for_each_long(every, [&](std::uint32_t id, const Pattern& p) {
            out.ids.push_back(id);
            out.start.push_back(static_cast<std::uint32_t>(out.keys.size()));
            const std::size_t windows = std::min<std::size_t>(p.length - w + 1, max_window_offset + 1);
            for (std::size_t j = 0; j < windows; ++j) out.keys.push_back(window_key(p, j, w));
        }, first, end);
        out.start.push_back(static_cast<std::uint32_t>(out.keys.size()));
    }

    // Every window of `w` bytes of the patterns of `ws`, counted: the keys
    // it holds, and those of a pattern too long for it to hold them all
    // (`sieved`: see WindowCounts::clear).
    void count_windows(std::size_t w, const Windows& ws, bool sieved, WindowCounts& counts) const {
        std::size_t windows = 0;
        for (const std::uint32_t id : ws.ids) windows += patterns[id].length - w + 1;
        counts.clear(windows, sieved);
        const std::size_t n = ws.keys.size();
        for (std::size_t k = 0; k < n; ++k) {
            if (k + fetch_ahead < n) counts.prefetch(ws.keys[k + fetch_ahead]);
            counts.add(ws.keys[k]);
        }
        for (const std::uint32_t id : ws.ids) {
            const Pattern& p = patterns[id];
            for (std::size_t j = max_window_offset + 1; j + w <= p.length; ++j) counts.add(window_key(p, j, w));
        }
    }

    // The odds of the windows of `out`, whose keys are known: so the slots
    // of the keys ahead are fetched while one is looked up.
    void window_odds(std::size_t w, const ByteOdds& odds, const WindowCounts& counts, std::size_t counted_every,
                     double counted_bytes, Windows& out) const {
        const double share = 1.0 / counted_bytes;
        const std::size_t n = out.keys.size();
        out.odds.resize(n);
        std::vector<unsigned char> keyed;
        std::vector<double> opening, inside;
        for (std::size_t k = 0; k < out.ids.size(); ++k) {
            const Pattern& p = patterns[out.ids[k]];
            const std::uint32_t own = out.ids[k] % counted_every == 0;
            const std::size_t windows = out.start[k + 1] - out.start[k], bytes = windows + w - 1;
            keyed.resize(bytes);
            opening.resize(bytes);
            inside.resize(bytes);
            for (std::size_t i = 0; i < bytes; ++i)
                keyed[i] = static_cast<unsigned char>(text_of(p)[i]) & (fold ? 0xDF : 0xFF);
            odds.factors(keyed.data(), bytes, opening.data(), inside.data());
            const std::uint64_t* keys = out.keys.data() + out.start[k];
            double* odds_of = out.odds.data() + out.start[k];
            for (std::size_t j = 0; j < windows; ++j) {
                if (out.start[k] + j + fetch_ahead < n) counts.prefetch(keys[j + fetch_ahead]);
                double o = opening[j] * opening[j + 1];
                for (std::size_t b = 2; b < w; ++b) o *= inside[j + b];
                odds_of[j] = std::max(o, (counts[keys[j]] - own) * share);
            }
        }
    }

    // Where each of the patterns' run of `s` windows starts, chosen one
    // pattern after the other: the run whose windows cost least, a window
    // costing its odds times the square of one more than the windows already
    // filed under its key (`loads`, each standing for `scale` of them).
    // Returns the expected verifications per looked-up line position.
    double choose_runs(const Windows& ws, std::size_t s, double scale, KeyLoads& loads,
                       std::vector<std::uint32_t>& from) const {
        std::vector<double> weight;
        for (std::size_t k = 0; k < ws.ids.size(); ++k) {
            const std::uint32_t at = ws.start[k], windows = ws.start[k + 1] - at;
            weight.resize(windows);
            for (std::size_t j = 0; j < windows; ++j) {
                if (at + j + fetch_ahead < ws.keys.size()) loads.prefetch(ws.keys[at + j + fetch_ahead]);
                const double shared = 1.0 + scale * loads[ws.keys[at + j]];
                weight[j] = ws.odds[at + j] * shared * shared;
            }
            double run = 0;
            for (std::size_t j = 0; j < s; ++j) run += weight[j];
            double best = run;
            std::size_t best_from = 0;
            for (std::size_t j = s; j < windows; ++j) {
                run += weight[j] - weight[j - s];
                if (run < best) {
                    best = run;
                    best_from = j - s + 1;
                }
            }
            from[ws.ids[k]] = static_cast<std::uint32_t>(best_from);
            for (std::size_t j = best_from; j < best_from + s; ++j) loads[ws.keys[at + j]] += 1;
        }
        // Each filed window is verified when the line holds its key, and a
        // key's windows are all verified then.
        double verifications = 0;
        for (std::size_t k = 0; k < ws.ids.size(); ++k) {
            const std::uint32_t at = ws.start[k] + from[ws.ids[k]];
            for (std::uint32_t j = at; j < at + s; ++j)
                verifications += ws.odds[j] * (1.0 + scale * (loads[ws.keys[j]] - 1.0));
        }
        return scale * verifications;
    }

    // The width and step whose expected cost per line byte, lookups plus
    // expected verifications, is least, chosen on a sample of the long
    // patterns when there are many; then each long pattern's run of windows
    // for them.
    // `m`: the length of the shortest long pattern; `bytes`: of them all.
    WindowChoice choose(std::size_t m, std::size_t bytes) const {
        std::size_t width = min_window, step = 1;
        const ByteOdds odds(fold);
        const std::size_t every = std::max<std::size_t>(1, bytes / sample_bytes);
        double sampled = 0;
        for_each_long(every, [&](std::uint32_t, const Pattern& p) { sampled += p.length; });
        // A window shared by two texts of a short list says little about
        // lines: shares are taken of at least a full sample.
        sampled = std::max(sampled, double(sample_bytes));
        KeyLoads loads;
        WindowCounts counts, chosen_counts;  // the windows of the width being tried, of the width chosen
        Windows ws;
        std::vector<std::uint32_t> from(patterns.size()), best_from;
        double best_cost = 0;
        // The widest windows first, each width with its largest step and
        // the halves of it: a step s costs at least 1 / s, so a step whose
        // bound is no better than the best cost so far is not tried.
        for (std::size_t w = std::min(m, max_window); w >= min_window; --w) {
            const std::size_t largest = std::min(m - (w - 1), max_step);
            if (!best_from.empty() && best_cost <= 1.0 / static_cast<double>(largest)) continue;
            window_keys(w, every, 0, UINT32_MAX, ws);
            count_windows(w, ws, every > 1, counts);
            window_odds(w, odds, counts, every, sampled, ws);
            for (std::size_t s = largest;; s = (s + 1) / 2) {
                if (best_from.empty() || best_cost > 1.0 / static_cast<double>(s)) {
                    loads.clear(ws.ids.size() * s);
                    const double verifications = choose_runs(ws, s, static_cast<double>(every), loads, from);
                    const double cost = (1.0 + verification_cost * verifications) / static_cast<double>(s);
                    if (best_from.empty() || cost < best_cost) {
                        best_cost = cost;
                        width = w;
                        step = s;
                        best_from = from;
                    }
                }
                if (s == 1) break;
            }
            if (width == w) std::swap(counts, chosen_counts);
        }
        if (every > 1) {
            // The runs of every long pattern for the width and step chosen,
            // a slice of the patterns at a time, their windows' shares taken
            // from the counts of the sample for that width.
            counts = {};
            loads.clear(patterns.size() * step);
            constexpr std::uint32_t slice = 4096;
            for (std::uint32_t first = 0; first < patterns.size(); first += slice) {
                window_keys(width, 1, first, first + slice, ws);
                window_odds(width, odds, chosen_counts, every, sampled, ws);
                choose_runs(ws, step, 1.0, loads, best_from);
            }
        }
        return {width, step, std::move(best_from)};
    }

private:
    const char* text_of(const Pattern& p) const { return set_.text_of(p); }
    std::uint64_t window_key(const Pattern& p, std::size_t at, std::size_t w) const {
        return matching::window_key(set_, p, at, w);
    }

    const PatternSet& set_;
    const std::vector<Pattern>& patterns;
    std::size_t long_from_;
    bool fold = set_.fold;
};

}  // namespace

std::uint64_t window_key(const PatternSet& set, const Pattern& p, std::size_t at, std::size_t w) {
    const std::uint64_t bytes = load64(set.text_of(p) + at);
    return (set.fold ? loose<true>(bytes) : bytes) & first_bytes(w);
}

WindowChoice choose_windows(const PatternSet& set, std::size_t long_from) {
    std::size_t m = SIZE_MAX, bytes = 0;
    for (const Pattern& p : set.patterns) {
        if (p.length < long_from) continue;
        m = std::min<std::size_t>(m, p.length);
        bytes += p.length;
    }
    return WindowChooser(set, long_from).choose(m, bytes);
}

}  // namespace siftweed::matching
