/*
 * Maps each name of a numbered series to the host path it should be written to and tells whether
 * an entry stands there. The first series name passed to find() resolves and reads the directory;
 * later ones are answered from the two collections filled then, exact spellings before other
 * letter cases. Names outside the series, and every name once the directory proved unreadable, go
 * through resolve_for_create instead.
 */
#include "dos/numbered_names.h"

#include <algorithm>
#include <cerrno>

#include "dos/dos_name.h"
#include "errors/error.h"
#include "dos/text.h"
#include "host/host_files.h"

namespace dos {

namespace {

bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string child(const std::string& dir, std::string_view name) {
    std::string path = dir;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

}  // namespace

NumberedNames::NumberedNames(const DosFileSystem& fs, std::string stem)
    : fs_(fs), stem_(std::move(stem)), process_id_(host::process_id()) {}

std::optional<std::int64_t> NumberedNames::number_of(std::string_view digits) {
    // Eighteen digits always fit: 999999999999999999 is below the 64-bit limit of about 9.2e18, so
    // the sum below cannot overflow.
    if (!all_digits(digits) || digits.size() < 3 || digits.size() > 18) return std::nullopt;
    // Each number has one spelling: "007" gives 7 but "0007" is refused, so the number alone
    // settles the digits of a name.
    if (digits.size() > 3 && digits[0] == '0') return std::nullopt;
    std::int64_t n = 0;
    for (const char c : digits) n = n * 10 + (c - '0');
    return n;
}

void NumberedNames::note_entry(std::string_view name) {
    if (name.size() <= leaf_prefix_.size()) return;
    const std::string_view prefix = name.substr(0, leaf_prefix_.size());
    if (!equal_ignoring_case(prefix, leaf_prefix_)) return;
    const std::optional<std::int64_t> n = number_of(name.substr(leaf_prefix_.size()));
    if (!n) return;
    if (prefix == leaf_prefix_)
        exact_.push_back(*n);
    else
        other_cases_[*n].emplace(name);
}

void NumberedNames::read_directory(std::string_view first_name, std::size_t digit_count) {
    auto [dir, leaf] = fs_.directory_and_leaf(first_name);
    directory_ = std::move(dir);
    // For the leaf "PART.001" and 3 digits this keeps "PART."; note_entry compares against it, so
    // it must be set before the visit.
    leaf_prefix_ = leaf.substr(0, leaf.size() - digit_count);
    read_ = true;
    try {
        host::visit_entry_names(directory_, [&](std::string_view name) { note_entry(name); });
    } catch (const BasicError&) {
        // A directory that may be written but not read: a name is then
        // found by its own lookups, as any other.
        unlisted_ = true;
        exact_.clear();
        other_cases_.clear();
    }
    // find() searches this by halving, which needs ascending order; entries are noted in whatever
    // order the visit gives them.
    std::sort(exact_.begin(), exact_.end());
}

NumberedNames::Target NumberedNames::find(std::string_view dos_name) {
    const std::string_view digits = dos_name.substr(std::min(dos_name.size(), stem_.size() + 1));
    const std::optional<std::int64_t> number = number_of(digits);
    const bool in_series = dos_name.size() > stem_.size() && dos_name.substr(0, stem_.size()) == stem_ &&
                           dos_name[stem_.size()] == '.' && number;
    if (in_series && !read_) read_directory(dos_name, digits.size());
    if (!in_series || unlisted_) {
        std::string host = fs_.resolve_for_create(dos_name);
        const bool exists = host::entry_status(host).has_value();
        return {std::move(host), exists};
    }
    const std::string leaf = leaf_prefix_ + std::string(digits);
    if (std::binary_search(exact_.begin(), exact_.end(), *number)) return {child(directory_, leaf), true};
    const auto it = other_cases_.find(*number);
    if (it != other_cases_.end()) {
        // The first in byte order that is still there.
        std::set<std::string>& names = it->second;
        while (!names.empty()) {
            std::string path = child(directory_, *names.begin());
            int e = 0;
            if (host::entry_status(path, &e)) return {std::move(path), true};
            // Only an entry that has vanished lets the next spelling be tried; any other failure
            // is raised rather than taken as a free name.
            if (e != ENOENT) raise_error(error_for_errno(e, true));
            names.erase(names.begin());
        }
        other_cases_.erase(it);
    }
    return {child(directory_, leaf), false};
}

}  // namespace dos
