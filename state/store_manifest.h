// The manifest of one kept run (killed/<run id>/manifest in the state
// directory): one record per line, fields separated by tabs, a tab, a line
// end or a backslash inside a field written as \t, \n, \r or \\. Written
// by siftweed while it runs, read by swundo.
//
//   run      id, local time, work directory (DOS), work directory (host), command tail
//   deleted  store file, size, why, DOS name, host path
// and in each group's index (index/<store file>):
//   group    store file, group (DOS), group (host), mode
//   list     key (a digit), list file (before the first record using it)
//   text     list file, entry, kill text (before the first unit it took)
//   k        length, number less the last unit's (modulo 2^64), list key,
//            entry; the unit stands in the store file where the one before
//            it ended
// Runs kept before the "k" record came hold instead
//   killed   offset, length, number, list file, entry
// which are read as they always were.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace siftweed {

inline constexpr std::string_view manifest_name = "manifest";

// One record: its kind and its fields, unescaped.
struct ManifestRecord {
    std::string kind;
    std::vector<std::string> fields;
};

// The text of one record, with its line feed.
std::string manifest_line(std::string_view kind, const std::vector<std::string>& fields);
// Every record of a manifest's text; lines that are cut or unknown are
// passed over by the reader, which looks at the kind.
std::vector<ManifestRecord> parse_manifest(std::string_view text);

// A killed message or line as the manifest holds it.
struct KilledEntry {
    std::string store_file;  // in the run's directory
    std::int64_t offset = 0;
    std::int64_t length = 0;
    std::string mode;        // "message" or "line"
    std::uint64_t number = 0;
    std::string group_dos;
    std::string group_host;
    std::string list_file;   // "siftweed.dat" or `<base>.swl`
    int entry = 0;           // 1-based line of the list
    std::string kill_text;
};

struct DeletedEntry {
    std::string store_file;
    std::int64_t size = 0;
    std::string why;  // "unwanted", "empty" or "small"
    std::string dos_name;
    std::string host_path;
};

struct RunManifest {
    std::string id;
    std::string time;
    std::string work_dir_dos;
    std::string work_dir_host;
    std::string tail;
    std::vector<KilledEntry> killed;
    std::vector<DeletedEntry> deleted;
};

RunManifest read_manifest(std::string_view text);

std::vector<std::string> deleted_fields(const DeletedEntry& d);

// Appends one field of a record, with the tab in front of it, escaped.
void append_field(std::string& line, std::string_view field);
void append_field(std::string& line, std::int64_t number);

// The most bytes put_number_field writes.
inline constexpr std::size_t number_field_size = 21;
// A number of nine digits or more, for put_number_field.
char* put_long_number_field(char* at, std::uint64_t value);

// Writes a number field (its tab, then its decimal digits) at `at`, which
// has room for number_field_size bytes, some of which may be written past
// the field's end; returns the field's end. For the records written once a
// killed unit, where a growing string would show: the digits are formed
// side by side in one word, one byte each, the first in the lowest byte,
// which is the first in memory.
inline char* put_number_field(char* at, std::uint64_t value) {
    if constexpr (std::endian::native != std::endian::little) return put_long_number_field(at, value);
    at[0] = '\t';
    if (value < 10000) {  // lengths and entries
        const auto v = static_cast<std::uint32_t>(value);
        const std::uint32_t hundreds = (v / 100) | (v % 100) << 16;
        const std::uint32_t tens = ((hundreds * 103) >> 10) & 0x000F000F;  // each hundred / 10
        const std::uint32_t digits = (hundreds - 10 * tens) << 8 | tens;
        const unsigned length = 1 + (v >= 10) + (v >= 100) + (v >= 1000);
        const std::uint32_t text = (digits | 0x30303030) >> (8 * (4 - length));
        std::memcpy(at + 1, &text, sizeof text);
        return at + 1 + length;
    }
    if (value >= 100000000) return put_long_number_field(at, value);
    const auto v = static_cast<std::uint32_t>(value);
    const std::uint64_t halves = v / 10000 | std::uint64_t(v % 10000) << 32;
    const std::uint64_t hundreds_high = ((halves * 10486) >> 20) & 0x0000007F0000007F;  // each half / 100
    const std::uint64_t hundreds = (halves - 100 * hundreds_high) << 16 | hundreds_high;
    const std::uint64_t tens = ((hundreds * 103) >> 10) & 0x000F000F000F000F;  // each hundred / 10
    const std::uint64_t digits = (hundreds - 10 * tens) << 8 | tens;
    // Leading zeros are dropped (there are at most three).
    const auto zeros = static_cast<unsigned>(std::countr_zero(digits)) / 8;
    const std::uint64_t text = (digits | 0x3030303030303030) >> (8 * zeros);
    std::memcpy(at + 1, &text, sizeof text);
    return at + 1 + (8 - zeros);
}

}  // namespace siftweed
