// DOS names as values: the wildcard matcher against a plain model of "*"
// and "?" (letters a..z without regard to case, "NAME.*" also matching the
// dotless NAME, names beginning with "." never), case-insensitive equality,
// and the parts a name falls into.
//
// Data: a pattern and a name, split at the first byte 0.
#include <cstdint>

#include "dos/dos_name.h"
#include "fuzz_support.h"

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Whole-name matching by dynamic programming over both texts.
bool model_glob(std::string_view p, std::string_view n) {
    std::vector<char> row(n.size() + 1, 0), next(n.size() + 1, 0);
    row[0] = 1;  // the empty pattern matches the empty name
    for (std::size_t i = 0; i < p.size(); ++i) {
        std::fill(next.begin(), next.end(), 0);
        for (std::size_t j = 0; j <= n.size(); ++j) {
            if (p[i] == '*') {
                next[j] = row[j] || (j > 0 && next[j - 1]);
            } else if (j > 0 && row[j - 1]) {
                next[j] = p[i] == '?' || lower(p[i]) == lower(n[j - 1]);
            }
        }
        std::swap(row, next);
    }
    return row[n.size()];
}

bool model_match(std::string_view pattern, std::string_view name) {
    if (name.empty() || name[0] == '.') return false;
    if (model_glob(pattern, name)) return true;
    return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
           name.find('.') == std::string_view::npos && model_glob(pattern.substr(0, pattern.size() - 2), name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    using namespace fuzz;
    const Input in = take_input(bytes, size);
    if (in.data.size() > 2048) return 0;  // the model is quadratic
    const auto parts = split(in.data, std::string_view("\0", 1), 2);
    const std::string& pattern = parts[0];
    const std::string& name = parts[1];

    FUZZ_CHECK(dos::wildcard_match(pattern, name) == model_match(pattern, name), "wildcard match");
    FUZZ_CHECK(dos::has_wildcard(pattern) == (pattern.find_first_of("*?") != std::string::npos), "has wildcard");
    bool equal = pattern.size() == name.size();
    for (std::size_t i = 0; equal && i < name.size(); ++i) equal = lower(pattern[i]) == lower(name[i]);
    FUZZ_CHECK(dos::equal_ignoring_case(pattern, name) == equal, "equality without regard to case");

    const dos::DosName parsed = dos::DosName::parse(pattern);
    for (const auto& component : parsed.components) {
        FUZZ_CHECK(!component.empty() && component != ".", "components are names");
        FUZZ_CHECK(component.find_first_of("\\/") == std::string::npos, "components hold no separator");
    }
    FUZZ_CHECK(parsed.drive == 0 || (parsed.drive >= 'A' && parsed.drive <= 'Z'), "drive letter");
    return 0;
}
