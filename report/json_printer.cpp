// The report as one JSON document, written as it is built:
//
//   { "program", "version", "today", "command_tail", "work_directory",
//     "options": {...}, "stale_days", "notes": [...],
//     "groups": [ { "entry", "name", "path", "mode", "kill_list", "notes",
//                   "size", "kill_list_present", "killed_items": [...],
//                   "status", "kept", "killed", "bytes_after", ... } ],
//     "global_kill_list": { "file", "history_file", "history_shown",
//                           "kill_texts": [...] },
//     "replay": { "lists_from", "newly_killed": [...], "newly_spared": [...],
//                 "totals" } }   (with --with-lists only)
//
// Each kill text carries its figures (text_insight.h): "unique_kills",
// "places" { "header", "body", "quoted", "signature" }, "case_misses",
// "kept_runs_kills".
//
// Kill text indexes and message or line numbers count from 1. A value the
// report does not have (history under -HIST, a date that is no date) is null.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "console/cp437.h"
#include "console/screen_model.h"
#include "report/printers.h"

namespace swreport {

namespace {

// A JSON writer with indentation: values, and keys inside objects; commas
// and line breaks are placed by it.
class JsonWriter {
public:
    // Keeps a reference to the stream, which must outlive the writer.
    explicit JsonWriter(std::ostream& out) : out_(out) {}

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }

    // Writes the comma and line break for the whole member, then sets the flag so that the value
    // follows on the same line. Just one value, object or array must come next.
    void key(std::string_view name) {
        next_item();
        write_string(name);
        out_ << ": ";
        after_key_ = true;
    }

    void string(std::string_view bytes) {
        before_value();
        write_string(bytes);
    }
    void number(std::uint64_t n) {
        before_value();
        out_ << n;
    }
    void number(std::int64_t n) {
        before_value();
        out_ << n;
    }
    void number(dos::Single value) {
        before_value();
        // JSON has no form for infinity or NaN.
        if (!std::isfinite(value)) {
            out_ << "null";
            return;
        }
        char buf[32];
        // Without a given precision, to_chars writes the shortest text that reads back as the same
        // value, whatever the locale.
        const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
        out_ << std::string_view(buf, ec == std::errc() ? static_cast<std::size_t>(end - buf) : 0);
    }
    void boolean(bool b) {
        before_value();
        out_ << (b ? "true" : "false");
    }
    void null() {
        before_value();
        out_ << "null";
    }

    // Shorthands for members.
    template <class T>
    void member(std::string_view name, const T& value) {
        key(name);
        // The order of the tests matters. bool also counts as an unsigned type and would be
        // printed as 1 or 0, and a Single reaching the last branch would lose its fraction. String
        // literals arrive as char arrays and are caught by the string_view test. The casts pick
        // one of the two 64-bit overloads for integers of other widths.
        if constexpr (std::is_same_v<T, bool>)
            boolean(value);
        else if constexpr (std::is_convertible_v<T, std::string_view>)
            string(value);
        else if constexpr (std::is_same_v<T, dos::Single>)
            number(value);
        else if constexpr (std::is_unsigned_v<T>)
            number(static_cast<std::uint64_t>(value));
        else
            number(static_cast<std::int64_t>(value));
    }
    void null_member(std::string_view name) {
        key(name);
        null();
    }

    void finish() { out_ << "\n"; }

private:
    // The enclosing level is settled before the new one is pushed; otherwise the comma and
    // indentation would be worked out for the new, still empty level.
    void open(char bracket) {
        before_value();
        out_ << bracket;
        has_items_.push_back(false);
    }
    // The level is popped before the line break, so the bracket lines up with the line that opened
    // it: closing a level 2 array indents by 2 blanks. An empty object or array stays on one line,
    // as "[]".
    void close(char bracket) {
        const bool had_items = has_items_.back();
        has_items_.pop_back();
        if (had_items) line_break();
        out_ << bracket;
    }
    // A value stands in one of three places: after a key, where the separator is already written;
    // as an array element, which needs its own; or as the outermost value, which has none.
    // Clearing the flag matters, or the next array element would lose its comma.
    void before_value() {
        if (after_key_) {
            after_key_ = false;
            return;
        }
        if (!has_items_.empty()) next_item();
    }
    // Needs an open object or array. The comma is written before an item, not after one, so the
    // last item never has one trailing.
    void next_item() {
        if (has_items_.back()) out_ << ',';
        has_items_.back() = true;
        line_break();
    }
    void line_break() { out_ << '\n' << std::string(2 * has_items_.size(), ' '); }

    // Code page 437 bytes as a JSON string (see printers.h).
    void write_string(std::string_view bytes) {
        out_ << '"';
        // The unsigned type is needed: as a negative char, a byte from 128 up would pass the test
        // for control characters below. Each continue goes on to the next byte, past the code
        // after the switch.
        for (const unsigned char c : bytes) {
            switch (c) {
                case '"': out_ << "\\\""; continue;
                case '\\': out_ << "\\\\"; continue;
                case '\b': out_ << "\\b"; continue;
                case '\f': out_ << "\\f"; continue;
                case '\n': out_ << "\\n"; continue;
                case '\r': out_ << "\\r"; continue;
                case '\t': out_ << "\\t"; continue;
                default: break;
            }
            if (c < 32 || c == 127) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out_ << buf;
            } else if (c < 128) {
                out_ << static_cast<char>(c);
            } else {
                // A single byte from 128 up is not valid UTF-8 by itself, so the glyph's text is
                // written in its place.
                out_ << dos::cp437_glyph(c);
            }
        }
        out_ << '"';
    }

    std::ostream& out_;
    std::vector<bool> has_items_;  // per open object or array: an item was written
    // True only between a key and the start of its value.
    bool after_key_ = false;
};

// These words are part of the output format, so a changed one affects whoever reads the document.
// With no default case, a compiler that checks switches can point out an enumerator without a
// name.
const char* status_name(GroupFate fate) {
    switch (fate) {
        case GroupFate::filtered: return "filtered";
        case GroupFate::cannot_open: return "cannot-open";
        case GroupFate::empty: return "empty";
        case GroupFate::unwanted: return "unwanted";
        case GroupFate::filtered_again: return "filtered-again";
        case GroupFate::abandoned: return "abandoned";
    }
    return "";
}

// The words are chosen separately from the enumerators: tab_twin is written as
// "trailing-tab-twin".
const char* marker_name(MarkerKind kind) {
    switch (kind) {
        case MarkerKind::never_hits: return "never-hits";
        case MarkerKind::duplicate: return "duplicate";
        case MarkerKind::case_twin: return "case-twin";
        case MarkerKind::tab_twin: return "trailing-tab-twin";
        case MarkerKind::stale: return "stale";
        case MarkerKind::line_feeds: return "line-feeds";
        case MarkerKind::covered: return "covered";
        case MarkerKind::all_shared: return "all-shared";
        case MarkerKind::mostly_quoted: return "mostly-quoted";
        case MarkerKind::one_group: return "one-group";
    }
    return "";
}

// Brackets opened in one call are closed in another, so the order of calls is fixed: begin, then
// for each group group_begin, its killed items and group_end, and last end. A replay may come at
// any point before end, since it is only stored.
class JsonPrinter : public ReportSink {
public:
    JsonPrinter(std::ostream& out, std::string version) : out_(out), json_(out), version_(std::move(version)) {}

    void begin(const RunHeader& h) override {
        // Kept because group_begin needs it and is not given the run header.
        list_killed_ = h.list_killed;
        json_.begin_object();
        json_.member("program", "swreport");
        json_.member("version", version_);
        json_.member("today", h.today);
        json_.member("command_tail", h.tail);
        json_.member("work_directory", h.work_dir);
        // The keys follow siftweed's option words, not the sense of the fields: "hist" is true
        // when no_history is set, that is, when history is turned off.
        json_.key("options");
        json_.begin_object();
        json_.member("case", h.options.case_fold);
        json_.member("hist", h.options.no_history);
        json_.member("zerodlu", h.options.no_small_file_deletion);
        json_.member("killgrp", h.options.no_unwanted_deletion);
        json_.member("lw", h.options.no_return_to_reader);
        json_.member("sample", h.options.no_sample);
        json_.end_object();
        json_.member("stale_days", h.stale_days);
        strings("notes", h.notes);
        json_.key("unwanted_deletions");
        json_.begin_array();
        for (const UnwantedFile& u : h.unwanted) {
            json_.begin_object();
            json_.member("line", u.line);
            json_.member("entry", u.entry);
            json_.member("path", u.path);
            json_.member("size", u.size);
            json_.end_object();
        }
        json_.end_array();
        // This array and the outermost object stay open when begin returns; end closes both.
        json_.key("groups");
        json_.begin_array();
    }

    void group_begin(const GroupHeader& g) override {
        json_.begin_object();
        json_.member("entry", g.entry);
        json_.member("name", g.name);
        json_.member("path", g.path);
        json_.member("mode", g.mode == Mode::message ? "message" : "line");
        json_.member("kill_list", g.kill_list_file);
        strings("notes", g.notes);
        // A group with any other fate has no size and no item list. Its object stays open, and
        // in_items_ stays false, so group_end closes the object alone.
        if (g.fate != GroupFate::filtered) return;
        json_.member("size", g.size);
        json_.member("kill_list_present", g.kill_list_present);
        // When killed items are not listed the key is left out altogether, so an empty array means
        // that nothing was killed.
        if (!list_killed_) return;
        json_.key("killed_items");
        json_.begin_array();
        in_items_ = true;
    }

    // May be called only while the "killed_items" array is open. Otherwise the item would land
    // among the group's members without a key and the document would be invalid.
    void killed(const KilledItem& item) override {
        json_.begin_object();
        json_.member("number", item.number);
        json_.member("list", item.list == siftweed::KillListId::global ? "global" : "group");
        json_.member("index", item.index + 1);
        json_.member("kill_text", item.kill_text);
        json_.member("first_line", item.first_line);
        json_.end_object();
    }

    void group_end(const GroupHeader& g, const GroupTotals& t, const KillTextTable* kill_list) override {
        // The item array must be closed before the next key is written. Resetting the flag keeps
        // the next group from closing an array it never opened.
        if (in_items_) json_.end_array();
        in_items_ = false;
        json_.member("status", status_name(g.fate));
        if (g.fate == GroupFate::cannot_open) json_.member("reason", g.reason);
        if (g.earlier != 0) json_.member("earlier_entry", g.earlier);
        // An abandoned group gives its counts and the failure, but no resulting size or deletion.
        // Groups with other fates have no counts at all.
        if (g.fate == GroupFate::filtered || g.fate == GroupFate::abandoned) {
            json_.member("kept", t.kept);
            json_.member("killed", t.killed);
            if (g.fate == GroupFate::abandoned) {
                json_.member("failure", t.failure);
            } else {
                json_.member("bytes_after", t.bytes_after);
                json_.member("deleted_after", t.deleted_after);
            }
        }
        // A null pointer means no table for this group, and the key is then absent.
        if (kill_list) {
            json_.key("group_kill_list");
            table(*kill_list);
        }
        json_.end_object();
    }

    // Held back until end: "replay" belongs to the outermost object, after the global list, and
    // the groups array is still open until then.
    void replay(const Replay& r) override { replay_ = r; }

    void end(const KillTextTable& global) override {
        // Closes the groups array opened in begin, so the keys that follow belong to the outermost
        // object.
        json_.end_array();
        json_.key("global_kill_list");
        table(global);
        if (replay_) {
            json_.key("replay");
            json_.begin_object();
            json_.member("lists_from", replay_->lists_from);
            items("newly_killed", replay_->newly_killed);
            items("newly_spared", replay_->newly_spared);
            json_.key("totals");
            json_.begin_object();
            json_.member("newly_killed", replay_->newly_killed.size());
            json_.member("newly_spared", replay_->newly_spared.size());
            json_.end_object();
            json_.end_object();
        }
        json_.end_object();
        json_.finish();
        // Pushes out what is buffered, so a failed write shows in the stream's state once end
        // returns.
        out_.flush();
    }

private:
    void strings(std::string_view name, const std::vector<std::string>& texts) {
        json_.key(name);
        json_.begin_array();
        for (const std::string& t : texts) json_.string(t);
        json_.end_array();
    }

    // Serves the group lists and the global one alike; the key has to be written by the caller
    // first.
    void table(const KillTextTable& t) {
        json_.begin_object();
        json_.member("file", t.file);
        json_.member("history_file", t.history_file);
        json_.member("history_shown", t.history_shown);
        json_.key("kill_texts");
        json_.begin_array();
        for (const KillTextRow& r : t.rows) {
            json_.begin_object();
            json_.member("index", r.index + 1);
            json_.member("text", r.text);
            json_.member("hits_now", r.hits_now);
            // Null keeps a history that is not shown apart from a text with a stored count of 0.
            if (t.history_shown) {
                json_.member("stored_hits", r.stored_hits);
                json_.member("last_hit", r.last_hit);
            } else {
                json_.null_member("stored_hits");
                json_.null_member("last_hit");
            }
            // Tests whether there is a value, not whether it is zero: a text hit today gives 0,
            // not null.
            if (r.days_since)
                json_.member("days_since", *r.days_since);
            else
                json_.null_member("days_since");
            json_.key("markers");
            json_.begin_array();
            for (const Marker& m : r.markers) {
                json_.begin_object();
                json_.member("kind", marker_name(m.kind));
                // A negative index means that the marker refers to no other text. Index 0 is
                // written as 1, to match the "index" of the rows.
                if (m.other >= 0) json_.member("of", m.other + 1);
                if (m.kind == MarkerKind::case_twin) json_.member("collides", m.collides);
                // Says which list "of" counts in. A text in a group list can be covered by one in
                // the global list, while in the global table, known by its file name, the other
                // text is global too.
                if (m.kind == MarkerKind::covered)
                    json_.member("list", m.other_global || t.file == "siftweed.dat" ? "global" : "group");
                if (m.kind == MarkerKind::one_group) {
                    json_.member("group", m.group);
                    json_.member("move_to", m.group_list);
                }
                json_.end_object();
            }
            json_.end_array();
            figures(r.figures);
            json_.end_object();
        }
        json_.end_array();
        json_.end_object();
    }

    // The four places are told apart by position alone, so this order must match the one in which
    // the array is filled.
    void figures(const TextFigures& f) {
        json_.member("unique_kills", f.unique_kills);
        json_.key("places");
        json_.begin_object();
        json_.member("header", f.places[0]);
        json_.member("body", f.places[1]);
        json_.member("quoted", f.places[2]);
        json_.member("signature", f.places[3]);
        json_.end_object();
        json_.member("case_misses", f.case_misses);
        json_.member("kept_runs_kills", f.kept_runs_kills);
    }

    // Used for both directions of the replay. The index counts within the list named by
    // "list_file", so the two must be read together.
    void items(std::string_view name, const std::vector<ReplayItem>& list) {
        json_.key(name);
        json_.begin_array();
        for (const ReplayItem& item : list) {
            json_.begin_object();
            json_.member("group", item.group);
            json_.member("number", item.number);
            json_.member("list_file", item.list_file);
            json_.member("index", item.index + 1);
            json_.member("kill_text", item.kill_text);
            json_.member("first_line", item.first_line);
            json_.end_object();
        }
        json_.end_array();
    }

    std::ostream& out_;
    JsonWriter json_;
    std::string version_;
    bool list_killed_ = true;
    // True while the current group's "killed_items" array is open, from group_begin to group_end.
    bool in_items_ = false;
    // Empty unless replay was called; end then leaves the "replay" key out.
    std::optional<Replay> replay_;
};

}  // namespace

// The printer keeps a reference to the stream, so the stream must live at least as long as the
// returned object.
std::unique_ptr<ReportSink> make_json_printer(std::ostream& out, std::string version) {
    return std::make_unique<JsonPrinter>(out, std::move(version));
}

}  // namespace swreport
