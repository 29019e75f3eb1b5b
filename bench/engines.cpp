// The kill matcher against the engines it was chosen over, on the lines of a
// group file as the line filter sees them (one call per line, a..z folded):
//
//   engines LINE-FILE KILL-LIST...
//
// For every kill list: nanoseconds per line of KillMatcher (first hit and
// every hit), of Hyperscan's literal mode (one database of all kill texts,
// HS_FLAG_CASELESS | HS_FLAG_SINGLEMATCH, one hs_scan per line keeping the
// smallest id; built only when HAVE_HYPERSCAN is defined) and of one memmem
// per kill text on a folded copy of the line (lists of up to 1000 texts, on
// a tenth of the lines). Every engine must find the same first hits; a
// difference is reported and makes the exit status 1.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "filter/kill_matching.h"

#ifdef HAVE_HYPERSCAN
#include <hs/hs.h>
#endif

namespace {

using siftweed::CaseMode;
using siftweed::KillList;
using siftweed::KillMatcher;

std::string slurp(const char* path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Lines ended by CR LF, as views into `data`.
std::vector<std::string_view> lines_of(const std::string& data) {
    std::vector<std::string_view> out;
    std::size_t p = 0;
    while (p < data.size()) {
        std::size_t q = data.find("\r\n", p);
        if (q == std::string::npos) q = data.size();
        out.push_back(std::string_view(data).substr(p, q - p));
        p = q + 2;
    }
    return out;
}

std::string folded(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

template <class F>
double ns_per_line(const std::vector<std::string_view>& lines, F&& first_hit, std::vector<int>& firsts) {
    firsts.assign(lines.size(), -1);
    const auto t0 = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < lines.size(); ++i) firsts[i] = first_hit(lines[i]);
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(lines.size());
}

#ifdef HAVE_HYPERSCAN
class Hyperscan {
public:
    explicit Hyperscan(const KillList& list) {
        std::vector<const char*> texts;
        std::vector<unsigned> flags, ids;
        std::vector<std::size_t> lengths;
        for (std::size_t i = 0; i < list.entries.size(); ++i) {
            const std::string& t = list.entries[i].text;
            if (t.size() < 2) continue;
            texts.push_back(t.data());
            lengths.push_back(t.size());
            ids.push_back(static_cast<unsigned>(i));
            flags.push_back(HS_FLAG_CASELESS | HS_FLAG_SINGLEMATCH);
        }
        hs_compile_error_t* error = nullptr;
        if (hs_compile_lit_multi(texts.data(), flags.data(), ids.data(), lengths.data(),
                                 static_cast<unsigned>(texts.size()), HS_MODE_BLOCK, nullptr, &db_, &error) != HS_SUCCESS) {
            std::fprintf(stderr, "hyperscan: %s\n", error->message);
            std::exit(2);
        }
        hs_alloc_scratch(db_, &scratch_);
    }
    ~Hyperscan() {
        hs_free_scratch(scratch_);
        hs_free_database(db_);
    }
    int first_hit(std::string_view line) {
        int best = -1;
        hs_scan(db_, line.data(), static_cast<unsigned>(line.size()), 0, scratch_, on_match, &best);
        return best;
    }

private:
    static int on_match(unsigned id, unsigned long long, unsigned long long, unsigned, void* context) {
        int& best = *static_cast<int*>(context);
        if (best < 0 || static_cast<int>(id) < best) best = static_cast<int>(id);
        return 0;
    }
    hs_database_t* db_ = nullptr;
    hs_scratch_t* scratch_ = nullptr;
};
#endif

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: engines LINE-FILE KILL-LIST...\n", stderr);
        return 2;
    }
    const std::string data = slurp(argv[1]);
    const std::vector<std::string_view> lines = lines_of(data);
    const std::vector<std::string_view> tenth(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(lines.size() / 10));
    int status = 0;
    std::printf("| kill texts | KillMatcher first hit | KillMatcher every hit | Hyperscan | memmem loop |\n");
    std::printf("|---:|---:|---:|---:|---:|\n");
    for (int a = 2; a < argc; ++a) {
        KillList list;
        const std::string file = slurp(argv[a]);  // the lines are views into it
        for (std::string_view t : lines_of(file)) list.entries.push_back({std::string(t), 0, {}});
        std::vector<int> ours, other;
        KillMatcher matcher(list, CaseMode::fold_a_to_z);
        const double first = ns_per_line(lines, [&](std::string_view l) { return matcher.first_hit(l); }, ours);
        const double every = ns_per_line(lines, [&](std::string_view l) {
            const auto& hits = matcher.all_hits(l);
            return hits.empty() ? -1 : hits.front();
        }, other);
        if (other != ours) {
            std::fprintf(stderr, "%s: first_hit and all_hits differ\n", argv[a]);
            status = 1;
        }
        std::string hs_cell = "-";
#ifdef HAVE_HYPERSCAN
        {
            Hyperscan hs(list);
            const double t = ns_per_line(lines, [&](std::string_view l) { return hs.first_hit(l); }, other);
            if (other != ours) {
                std::fprintf(stderr, "%s: Hyperscan finds other first hits\n", argv[a]);
                status = 1;
            }
            char cell[32];
            std::snprintf(cell, sizeof cell, "%.1f ns", t);
            hs_cell = cell;
        }
#endif
        std::string naive_cell = "-";
        if (list.entries.size() <= 1000) {
            std::vector<std::string> texts;
            for (const auto& e : list.entries) texts.push_back(folded(e.text));
            std::string line;
            const double t = ns_per_line(tenth, [&](std::string_view l) {
                line = folded(l);
                for (std::size_t i = 0; i < texts.size(); ++i)
                    if (texts[i].size() >= 2 && memmem(line.data(), line.size(), texts[i].data(), texts[i].size()))
                        return static_cast<int>(i);
                return -1;
            }, other);
            if (!std::equal(other.begin(), other.end(), ours.begin())) {
                std::fprintf(stderr, "%s: the memmem loop finds other first hits\n", argv[a]);
                status = 1;
            }
            char cell[32];
            std::snprintf(cell, sizeof cell, "%.1f ns", t);
            naive_cell = cell;
        }
        std::printf("| %zu | %.1f ns | %.1f ns | %s | %s |\n", list.entries.size(), first, every, hs_cell.c_str(),
                    naive_cell.c_str());
    }
    return status;
}
