/*
 * Turns the records of a kept run into tab-separated text and back. On the way out, fields are
 * escaped as they are appended to a line. On the way in, the text is split at line feeds and tabs
 * first and unescaped after, which works because an escaped field holds neither byte. Reading then
 * folds the records, in file order, into one RunManifest: group, list and text records set up
 * state that the k records after them draw on, so their order carries meaning.
 */
#include "state/store_manifest.h"

#include <charconv>
#include <utility>

namespace siftweed {

namespace {

void escape_into(std::string& out, std::string_view field) {
    if (field.find_first_of("\t\n\r\\") == std::string_view::npos) {
        out.append(field);
        return;
    }
    for (const char c : field) {
        switch (c) {
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\\': out += "\\\\"; break;
            default: out += c;
        }
    }
}

// A backslash and the byte after it are consumed as a pair, so an escaped backslash followed by a
// plain t stays a backslash and a t, not a tab. A backslash at the very end is kept as it is.
std::string unescape(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        const char next = field[++i];
        out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

// from_chars leaves the value alone when it fails, so text that is empty, not a number or out of
// range gives 0; digits followed by other bytes give the leading number.
template <class Number>
Number number_of(const std::string& text) {
    Number value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace

void append_field(std::string& line, std::string_view field) {
    line += '\t';
    escape_into(line, field);
}

char* put_number_field(char* at, std::uint64_t value) {
    *at++ = '\t';
    // One byte went to the tab, so 20 remain, just enough for the largest value,
    // 18446744073709551615.
    return std::to_chars(at, at + number_field_size - 1, value).ptr;
}

void append_field(std::string& line, std::int64_t number) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    line += '\t';
    line.append(digits, end);
}

// The kind is written unescaped, so it must hold no tab or line end.
std::string manifest_line(std::string_view kind, const std::vector<std::string>& fields) {
    std::string line(kind);
    for (const std::string& f : fields) append_field(line, f);
    line += '\n';
    return line;
}

std::vector<ManifestRecord> parse_manifest(std::string_view text) {
    std::vector<ManifestRecord> records;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) break;  // a line cut by a failed write
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        ManifestRecord record;
        std::size_t tab = line.find('\t');
        record.kind = std::string(line.substr(0, tab));
        // A tab always starts a field, so a line ending in a tab yields an empty last field;
        // without any tab the whole line is the kind.
        while (tab != std::string_view::npos) {
            line.remove_prefix(tab + 1);
            tab = line.find('\t');
            record.fields.push_back(unescape(line.substr(0, tab)));
        }
        records.push_back(std::move(record));
    }
    return records;
}

// The order must match the indexes read_manifest uses for a deleted record.
std::vector<std::string> deleted_fields(const DeletedEntry& d) {
    return {d.store_file, std::to_string(d.size), d.why, d.dos_name, d.host_path};
}

std::vector<std::string> original_fields(const OriginalGroupFile& o) {
    return {std::to_string(o.device),      std::to_string(o.inode),      std::to_string(o.size),
            std::to_string(o.modified_ns), std::to_string(o.changed_ns), std::to_string(o.first_killed)};
}

RunManifest read_manifest(std::string_view text) {
    RunManifest m;
    KilledEntry group;  // the group record of an index: what its killed records share
    std::map<std::pair<std::string, int>, std::string> texts;  // (list file, entry) -> kill text
    std::map<std::string, std::string> lists;  // key -> list file
    // Where the next unit of the group stands, and the last one's number.
    std::int64_t next_offset = 0;
    std::uint64_t last_number = 0;
    // A unit whose place cannot be in a file (a damaged record: a negative
    // length, or an end past the largest offset) is passed over.
    const auto add_killed = [&](KilledEntry k) {
        std::int64_t end = 0;
        // Returning here leaves next_offset and last_number as they were.
        if (k.length < 0 || __builtin_add_overflow(k.offset, k.length, &end)) return;
        if (const auto it = texts.find({k.list_file, k.entry}); it != texts.end()) k.kill_text = it->second;
        next_offset = end;
        last_number = k.number;
        m.killed.push_back(std::move(k));
    };
    for (const ManifestRecord& r : parse_manifest(text)) {
        const auto& f = r.fields;
        if (r.kind == "run" && f.size() >= 5) {
            m.id = f[0];
            m.time = f[1];
            m.work_dir_dos = f[2];
            m.work_dir_host = f[3];
            m.tail = f[4];
        } else if (r.kind == "group" && f.size() >= 4) {
            group = {};
            group.store_file = f[0];
            group.group_dos = f[1];
            group.group_host = f[2];
            group.mode = f[3];
            // List keys belong to one group, whereas kill texts are keyed by list file and entry
            // and stay valid across groups.
            lists.clear();
            next_offset = 0;
            last_number = 0;
        } else if (r.kind == "list" && f.size() >= 2) {
            lists[f[0]] = f[1];
        } else if (r.kind == "text" && f.size() >= 3) {
            texts[{f[0], number_of<int>(f[1])}] = f[2];
        } else if (r.kind == "k" && f.size() >= 4 && !group.store_file.empty()) {
            KilledEntry k = group;
            // Lengths of 100 and 50 put the first two units at 0 and 100, and a third at 150.
            k.offset = next_offset;
            k.length = number_of<std::int64_t>(f[0]);
            // Unsigned wraparound lets numbers go down: after 7, a difference of
            // 18446744073709551614 gives 5.
            k.number = last_number + number_of<std::uint64_t>(f[1]);
            if (const auto it = lists.find(f[2]); it != lists.end()) k.list_file = it->second;
            k.entry = number_of<int>(f[3]);
            add_killed(std::move(k));
        } else if (r.kind == "original" && f.size() >= 6 && !group.store_file.empty()) {
            m.originals[group.store_file] = {number_of<std::uint64_t>(f[0]), number_of<std::uint64_t>(f[1]),
                                             number_of<std::int64_t>(f[2]),  number_of<std::int64_t>(f[3]),
                                             number_of<std::int64_t>(f[4]),  number_of<std::int64_t>(f[5])};
        } else if (r.kind == "deleted" && f.size() >= 5) {
            m.deleted.push_back({f[0], number_of<std::int64_t>(f[1]), f[2], f[3], f[4]});
        } else if (r.kind == "undeleted" && !f.empty()) {
            // Only deleted records read so far are dropped; a later one for the same store file
            // counts again.
            std::erase_if(m.deleted, [&](const DeletedEntry& d) { return d.store_file == f[0]; });
        }
    }
    return m;
}

}  // namespace siftweed
