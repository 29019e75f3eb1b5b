/*
 * Builds the rows of one kill list in list order, joining current hits, stored history and
 * markers. Twins are worked out for the whole list beforehand, since a text's twin may stand after
 * it, while duplicates are found during the row loop because they only look back. Dates become day
 * numbers, so that an age is a plain subtraction.
 */
#include "report/kill_text_table.h"

#include <unordered_map>

#include "dos/text.h"

namespace swreport {

namespace {

bool digits(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return !text.empty();
}

// Expects digits only, which the caller checks first; with at most four of them the sum cannot
// overflow.
int number_of(std::string_view text) {
    int n = 0;
    for (char c : text) n = n * 10 + (c - '0');
    return n;
}

// Days from 03-01-0000 of a date of the proleptic Gregorian calendar.
long days_from_civil(int year, int month, int day) {
    // January and February count to the year before, which puts the leap day at the end of the
    // year. So 03-01-2000 gives 5 * 146097 = 730485 and 01-01-2000 gives 730425, 60 days less (31
    // + 29).
    year -= month <= 2;
    const long era = year / 400;
    const long year_of_era = year - era * 400;
    const long day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era;
}

int days_in_month(int year, int month) {
    // The month must already be 1 to 12, as it indexes the array. February 1900 has 28 days,
    // February 2000 has 29.
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

std::string without_trailing_tabs(std::string_view text) {
    // A text of tabs alone, or an empty one, finds no other character and becomes "".
    const auto end = text.find_last_not_of('\t');
    return std::string(text.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

// Texts that become equal under `key` but are not equal themselves: for
// each text, the first other text of its class that differs from it.
template <class Key>
std::vector<int> twins(const siftweed::KillList& list, Key key) {
    // For "Sale", "SALE", "sale", "Sale" under upper case, the class has first 0 and
    // first_different 1, and the twins are 1, 0, 0, 1. Equal copies alone leave first_different at
    // -1, so they are no twins.
    const auto& entries = list.entries;
    struct Class {
        int first;
        int first_different = -1;  // first member whose text differs from the first's
    };
    std::unordered_map<std::string, Class> classes;
    std::vector<const Class*> class_of(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto [it, fresh] = classes.try_emplace(key(entries[i].text), Class{static_cast<int>(i)});
        Class& c = it->second;
        if (!fresh && c.first_different < 0 && entries[i].text != entries[static_cast<std::size_t>(c.first)].text)
            c.first_different = static_cast<int>(i);
        // Pointers to elements of an unordered_map stay valid when it rehashes, so they can be
        // kept while classes are still added.
        class_of[i] = &c;
    }
    std::vector<int> twin(entries.size(), -1);
    // A second pass is needed because first_different may be set only by a later entry.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Class& c = *class_of[i];
        twin[i] = entries[i].text != entries[static_cast<std::size_t>(c.first)].text ? c.first : c.first_different;
    }
    return twin;
}

}  // namespace

std::optional<long> day_number(std::string_view date) {
    if (date.size() != 10 || date[2] != '-' || date[5] != '-') return std::nullopt;
    const std::string_view mm = date.substr(0, 2), dd = date.substr(3, 2), yyyy = date.substr(6, 4);
    if (!digits(mm) || !digits(dd) || !digits(yyyy)) return std::nullopt;
    const int month = number_of(mm), day = number_of(dd), year = number_of(yyyy);
    // The month is tested before days_in_month() uses it, so the order of these conditions
    // matters. 02-29-2023 is refused, 02-29-2024 accepted.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return std::nullopt;
    return days_from_civil(year, month, day);
}

KillTextTable build_table(std::string file, std::string history_file, const siftweed::KillList& list,
                          const std::vector<std::uint64_t>& hits_now, const TableSettings& settings) {
    KillTextTable table{std::move(file), std::move(history_file), settings.history_shown, {}};
    const auto& entries = list.entries;
    const std::vector<int> case_twin = twins(list, [](const std::string& t) { return dos::upper(t); });
    const std::vector<int> tab_twin = twins(list, without_trailing_tabs);
    std::unordered_map<std::string_view, int> first_of;

    table.rows.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const siftweed::KillEntry& e = entries[i];
        KillTextRow row;
        row.index = static_cast<int>(i);
        row.text = e.text;
        // A vector of hits shorter than the list leaves the remaining rows at 0.
        row.hits_now = i < hits_now.size() ? hits_now[i] : 0;
        if (settings.history_shown) {
            row.stored_hits = e.hits;
            row.last_hit = e.last_hit;
            // The age stays unset when the stored date does not parse or today is not given, and
            // comes out negative for a date after today.
            if (const auto day = day_number(e.last_hit); day && settings.today) row.days_since = *settings.today - *day;
        }
        if (e.text.size() < 2) row.markers.push_back({MarkerKind::never_hits});
        if (e.text.find('\n') != std::string::npos) row.markers.push_back({MarkerKind::line_feeds});
        // The map keeps the first index of a text, so a third copy points to the first one, not
        // the second.
        if (auto [it, fresh] = first_of.try_emplace(e.text, row.index); !fresh)
            row.markers.push_back({MarkerKind::duplicate, it->second});
        if (case_twin[i] >= 0) row.markers.push_back({MarkerKind::case_twin, case_twin[i], settings.folds_case});
        if (tab_twin[i] >= 0) row.markers.push_back({MarkerKind::tab_twin, tab_twin[i]});
        // The limit itself is not stale: with 180 days, an age of 180 gets no marker and 181 does.
        // A row without an age gets none either.
        if (row.hits_now == 0 && row.days_since && *row.days_since > settings.stale_days)
            row.markers.push_back({MarkerKind::stale});
        table.rows.push_back(std::move(row));
    }
    return table;
}

}  // namespace swreport
