// The manifest of one kept run (killed/<run id>/manifest in the state
// directory): one record per line, fields separated by tabs, a tab, a line
// end or a backslash inside a field written as \t, \n, \r or \\. Written
// by siftweed while it runs, read by swundo.
//
//   run      id, local time, work directory (DOS), work directory (host), command tail
//   deleted  store file, size, why, DOS name, host path (written, flushed,
//            before the file is deleted)
//   undeleted  store file (the file of that deleted record was not deleted
//            after all: the record counts for nothing)
// and in each group's index (index/<store file>):
//   group    store file, group (DOS), group (host), mode
//   list     key (a digit), list file (before the first record using it)
//   text     list file, entry, kill text (before the first unit it took)
//   k        length, number less the last unit's (modulo 2^64), list key,
//            entry; the unit stands in the store file where the one before
//            it ended
//   original device, inode, size, modification time, change time (both in
//            nanoseconds), offset of the first killed unit: the group file
//            the run read, as it stood when its killed units were kept
//            (after the k records; a store of an older siftweed has none)
#pragma once
#include <cstdint>
#include <map>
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

// The group file a run read, as it stood when the run kept what it killed
// of it: swundo tells by it whether the run ever replaced the file.
struct OriginalGroupFile {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    std::int64_t first_killed = -1;  // where its first killed unit stood in it
};

std::vector<std::string> original_fields(const OriginalGroupFile& o);

struct RunManifest {
    std::string id;
    std::string time;
    std::string work_dir_dos;
    std::string work_dir_host;
    std::string tail;
    std::vector<KilledEntry> killed;
    std::vector<DeletedEntry> deleted;
    // By store file: the group file its killed units came from.
    std::map<std::string, OriginalGroupFile> originals;
};

RunManifest read_manifest(std::string_view text);

std::vector<std::string> deleted_fields(const DeletedEntry& d);

// Appends one field of a record, with the tab in front of it, escaped.
void append_field(std::string& line, std::string_view field);
void append_field(std::string& line, std::int64_t number);

// The most bytes put_number_field writes.
inline constexpr std::size_t number_field_size = 21;
// Writes a number field (its tab, then its decimal digits) at `at`, which
// has room for number_field_size bytes; returns the field's end.
char* put_number_field(char* at, std::uint64_t value);

}  // namespace siftweed
