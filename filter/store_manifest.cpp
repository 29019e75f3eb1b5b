/*
 * Turns records into lines of text and reads them back: a kind, then each field after a tab,
 * closed by a line feed. Fields are escaped on writing, so a raw tab or line feed inside a record
 * can only be a separator, and parsing splits first and unescapes afterwards. The typed entries
 * are matched to fields by position alone, so the order in which killed_fields and deleted_fields
 * list them must stay that in which read_manifest picks them up.
 */
#include "filter/store_manifest.h"

#include <charconv>

namespace siftweed {

namespace {

void escape_into(std::string& out, std::string_view field) {
    for (const char c : field) {
        switch (c) {
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            // Without this, a field holding C:\temp would come back with a tab in place of \t.
            case '\\': out += "\\\\"; break;
            default: out += c;
        }
    }
}

std::string unescape(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A backslash that ends the field has nothing to escape and is kept.
        if (field[i] != '\\' || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        const char next = field[++i];
        // Any other escaped byte stands for itself, which is how a doubled backslash becomes one.
        out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

template <class Number>
Number number_of(const std::string& text) {
    // from_chars leaves this zero when the text has no leading number or one out of range; "12x"
    // gives 12.
    Number value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace

std::string manifest_line(std::string_view kind, const std::vector<std::string>& fields) {
    std::string line(kind);
    for (const std::string& f : fields) {
        line += '\t';
        escape_into(line, f);
    }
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
        // A line without a tab is all kind and has no fields; "run\tA\t" gives two, "A" and an
        // empty one.
        while (tab != std::string_view::npos) {
            line.remove_prefix(tab + 1);
            tab = line.find('\t');
            record.fields.push_back(unescape(line.substr(0, tab)));
        }
        records.push_back(std::move(record));
    }
    return records;
}

std::vector<std::string> killed_fields(const KilledEntry& k) {
    return {k.store_file, std::to_string(k.offset), std::to_string(k.length), k.mode, std::to_string(k.number),
            k.group_dos,  k.group_host,             k.list_file,              std::to_string(k.entry), k.kill_text};
}

std::vector<std::string> deleted_fields(const DeletedEntry& d) {
    return {d.store_file, std::to_string(d.size), d.why, d.dos_name, d.host_path};
}

RunManifest read_manifest(std::string_view text) {
    RunManifest m;
    for (const ManifestRecord& r : parse_manifest(text)) {
        const auto& f = r.fields;
        // Extra fields are ignored, while records too short or of another kind are skipped. A
        // later "run" record replaces the values of an earlier one; the other kinds accumulate in
        // text order.
        if (r.kind == "run" && f.size() >= 5) {
            m.id = f[0];
            m.time = f[1];
            m.work_dir_dos = f[2];
            m.work_dir_host = f[3];
            m.tail = f[4];
        } else if (r.kind == "killed" && f.size() >= 10) {
            m.killed.push_back({f[0], number_of<std::int64_t>(f[1]), number_of<std::int64_t>(f[2]), f[3],
                                number_of<std::uint64_t>(f[4]), f[5], f[6], f[7], number_of<int>(f[8]), f[9]});
        } else if (r.kind == "deleted" && f.size() >= 5) {
            m.deleted.push_back({f[0], number_of<std::int64_t>(f[1]), f[2], f[3], f[4]});
        }
    }
    return m;
}

}  // namespace siftweed
