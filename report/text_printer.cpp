// The plain-text report: a header, one section per group file (what becomes
// of it, the messages or lines it loses as they are found, its counts, and
// the table of its group kill list), and the table of the global kill list
// at the end, when its hits over all groups are known. Under a kill text
// whose figures are not all 0 a line gives them: the units it alone kills,
// where its kills hit it first, its case misses and its kills in the kept
// runs. With --with-lists, the replay ends the report as a short diff.
#include <algorithm>
#include <cstdio>
#include <optional>

#include "console/cp437.h"
#include "dos/number_form.h"
#include "console/screen_model.h"
#include "dos/text.h"
#include "report/printers.h"

namespace swreport {

namespace {

// A text of the files in plain output: code page 437 as UTF-8, control
// bytes escaped; `quote` also escapes \ and " and puts the text in quotes.
std::string shown(std::string_view bytes, bool quote = true) {
    // With quotes, a"b and a tab become "a\"b\t"; without them, backslashes stay single, so DOS
    // paths read as they are. The loop variable is unsigned so that bytes from 128 up reach the
    // code page branch instead of counting as negative control bytes.
    std::string out;
    if (quote) out += '"';
    for (const unsigned char c : bytes) {
        if (quote && (c == '\\' || c == '"')) {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 32 || c == 127) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else if (c < 128) {
            out += static_cast<char>(c);
        } else {
            out += dos::cp437_glyph(c);
        }
    }
    if (quote) out += '"';
    return out;
}

// Trimmed so that the table's own padding alone decides the column width.
std::string stored_form(dos::Single value) { return std::string(dos::trim(dos::number_form(value))); }

std::string unit_name(Mode mode, std::uint64_t n) {
    const char* unit = mode == Mode::message ? "message" : "line";
    return std::string(unit) + (n == 1 ? "" : "s");
}

std::string list_file(const GroupHeader& group, siftweed::KillListId list) {
    return list == siftweed::KillListId::global ? "siftweed.dat" : group.kill_list_file;
}

std::string marker_text(const Marker& m) {
    // Indexes are 0-based and shown 1-based, so 4 becomes "#5". Kinds that refer to no other text
    // leave the index at -1; the "#0" built for them goes unused.
    std::string other = "#";
    other += std::to_string(m.other + 1);
    switch (m.kind) {
        case MarkerKind::never_hits: return "never hits (fewer than two characters)";
        case MarkerKind::duplicate: return "duplicate of " + other;
        case MarkerKind::case_twin:
            return "case twin of " + other + (m.collides ? ", the same kill text where case is folded" : "");
        case MarkerKind::tab_twin: return "differs from " + other + " only by trailing tabs";
        case MarkerKind::stale: return "stale";
        case MarkerKind::line_feeds: return "line feeds without carriage returns";
        case MarkerKind::covered: return "covered by " + std::string(m.other_global ? "siftweed.dat " : "") + other;
        case MarkerKind::all_shared: return "all its kills shared: safe to drop";
        case MarkerKind::mostly_quoted: return "mostly quoted";
        case MarkerKind::one_group:
            return "one group: " + shown(m.group, false) + "; move it to " + shown(m.group_list, false);
    }
    // Reached only by a value outside the enumeration; a new kind needs its own case above, or its
    // marker prints as empty text.
    return {};
}

// The figures of a kill text, in one line; "" when they are all 0.
std::string figures_text(const TextFigures& f) {
    // The four places add up to the hits. Places {2, 0, 1, 0} with 1 unique kill and nothing else
    // give "alone 1; header 2, quoted 1; case misses 0; kept runs 0".
    const std::uint64_t hits = f.places[0] + f.places[1] + f.places[2] + f.places[3];
    if (hits == 0 && f.case_misses == 0 && f.kept_runs_kills == 0) return "";
    std::string out = "alone " + std::to_string(f.unique_kills);
    if (hits > 0) {
        static constexpr const char* names[] = {"header", "body", "quoted", "signature"};
        std::string places;
        for (std::size_t i = 0; i < 4; ++i) {
            // Places without a hit are left out, while case misses and kept runs are printed even
            // at 0.
            if (f.places[i] == 0) continue;
            places += std::string(places.empty() ? "" : ", ") + names[i] + " " + std::to_string(f.places[i]);
        }
        out += "; " + places;
    }
    out += "; case misses " + std::to_string(f.case_misses);
    out += "; kept runs " + std::to_string(f.kept_runs_kills);
    return out;
}

// The comparison comes before the subtraction because the sizes are unsigned: a text wider than
// the column would otherwise ask for a huge run of blanks. Such a text is printed whole.
std::string padded_left(const std::string& text, std::size_t width) {
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

// Writes each group as its calls arrive and keeps only running totals, the current group and the
// replay. The calls must come in the sink's order: begin sets the options that later calls print
// by, and end prints what was gathered.
class TextPrinter : public ReportSink {
public:
    explicit TextPrinter(std::ostream& out) : out_(out) {}

    void begin(const RunHeader& h) override {
        // Kept because the later calls are not given the run header.
        history_ = !h.options.no_history;
        zerodlu_ = h.options.no_small_file_deletion;
        out_ << "swreport: what siftweed would do now, " << h.today << "\n";
        out_ << "command tail: " << (h.tail.empty() ? std::string("(none)") : shown(h.tail, false)) << "\n";
        out_ << "work directory: "
             << (h.work_dir.empty() ? std::string("the current directory") : shown(h.work_dir, false)) << "\n";
        std::string in_force;
        const auto add = [&](bool on, const char* text) {
            if (on) in_force += std::string(in_force.empty() ? "" : " ") + text;
        };
        add(h.options.case_fold, "-CASE");
        add(h.options.no_history, "-HIST");
        add(h.options.no_small_file_deletion, "-ZERODLU");
        add(h.options.no_unwanted_deletion, "-KILLGRP");
        out_ << "options in force: " << (in_force.empty() ? "none" : in_force) << "\n";
        if (history_)
            out_ << "history: shown; stale after " << h.stale_days << " days without a hit\n";
        else
            out_ << "history: not shown (-HIST)\n";
        for (const UnwantedFile& u : h.unwanted)
            out_ << "kill-.grp line " << u.line << " " << shown(u.entry) << " deletes " << shown(u.path, false) << ", "
                 << u.size << " bytes\n";
        for (const std::string& note : h.notes) out_ << "note: " << note << "\n";
        out_ << "groups are numbered by their line in siftweed.grp (blank lines name none)\n";
        // The files deleted by the unwanted-group list open the count; group_end adds the empty
        // and the small ones.
        deleted_files_ = h.unwanted.size();
    }

    void group_begin(const GroupHeader& g) override {
        out_ << "\ngroup " << g.entry << " (line " << g.entry << "): " << shown(g.name, false) << " ("
             << (g.mode == Mode::message ? "message" : "line") << " mode)\n";
        // Other fates get their explanation from group_end. No current group is set for them, so
        // killed must not be called.
        if (g.fate != GroupFate::filtered) return;
        out_ << "  file " << shown(g.path, false) << ", " << g.size << " bytes; ";
        if (g.kill_list_present)
            out_ << "group kill list " << g.kill_list_file << "\n";
        else
            out_ << "no group kill list (" << g.kill_list_file << ")\n";
        for (const std::string& note : g.notes) out_ << "  note: " << note << "\n";
        // A pointer, not a copy: the header must stay alive and in place until group_end clears
        // it.
        group_ = &g;
    }

    void killed(const KilledItem& item) override {
        // Needs the group set by group_begin, both for the unit word and for the name of its kill
        // list file.
        out_ << "  killed " << (group_->mode == Mode::message ? "message " : "line ") << item.number << " by "
             << list_file(*group_, item.list) << " #" << item.index + 1 << " " << shown(item.kill_text) << ": "
             << shown(item.first_line) << "\n";
    }

    void group_end(const GroupHeader& g, const GroupTotals& t, const KillTextTable* kill_list) override {
        group_ = nullptr;
        // The first four fates print one line and return, since there are no counts or table to
        // show for them.
        switch (g.fate) {
            case GroupFate::cannot_open:
                out_ << "  cannot be opened: " << g.reason << "; siftweed shows its name and goes on\n";
                return;
            case GroupFate::empty:
                // Under -ZERODLU the empty file stays, so it is not counted as deleted.
                if (!zerodlu_) ++deleted_files_;
                out_ << "  empty (0 bytes): siftweed " << (zerodlu_ ? "keeps it (-ZERODLU)" : "deletes it")
                     << " and loads no group kill list for it\n";
                return;
            // Not counted here: begin has already counted every file of the unwanted list.
            case GroupFate::unwanted:
                out_ << "  deleted before filtering by the unwanted-group list kill-.grp\n";
                return;
            case GroupFate::filtered_again:
                out_ << "  listed again (entry " << g.earlier
                     << "): siftweed reads its filtered text again and kills nothing more\n";
                return;
            case GroupFate::abandoned:
            case GroupFate::filtered:
                break;
        }
        // An abandoned group keeps its file as it was, so the kills found before the failure are
        // printed below but left out of the totals. A group without kills does not count as a
        // group file with kills.
        if (t.killed > 0 && g.fate == GroupFate::filtered) {
            (g.mode == Mode::message ? killed_messages_ : killed_lines_) += t.killed;
            ++groups_with_kills_;
        }
        if (t.deleted_after && g.fate == GroupFate::filtered) ++deleted_files_;
        out_ << "  kept " << t.kept << " " << unit_name(g.mode, t.kept) << ", killed " << t.killed << "; ";
        // Tested before deleted_after, because a failed read means that nothing is deleted or
        // replaced, whatever the totals say.
        if (g.fate == GroupFate::abandoned)
            out_ << "then reading fails: " << t.failure << "; siftweed leaves the file as it was\n";
        else if (t.deleted_after)
            out_ << t.bytes_after << " bytes left, so siftweed deletes the file\n";
        else
            out_ << t.bytes_after << " bytes left\n";
        // Null means that no group kill list is in use, and then no table is printed.
        if (kill_list) print_table("  kill list " + kill_list->file, *kill_list);
    }

    // Copied and held back, because the call comes before end while the diff belongs after the
    // global table.
    void replay(const Replay& r) override { replay_ = r; }

    // The order here fixes the tail of the report: global table, replay if one was given, then
    // totals. The flush hands the finished report to the stream's target.
    void end(const KillTextTable& global) override {
        out_ << "\n";
        print_table("global kill list " + global.file, global);
        if (replay_) print_replay(*replay_);
        out_ << "\n" << totals_line() << "\n";
        out_.flush();
    }

private:
    // "totals: siftweed would kill 4 messages and 2 lines in 4 group files,
    // and delete 2 files".
    std::string totals_line() const {
        const auto counted = [](std::uint64_t n, const char* thing) {
            return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
        };
        // Messages are named even at 0, lines only when some were killed: 0 and 1 give "0 messages
        // and 1 line".
        std::string killed = counted(killed_messages_, "message");
        if (killed_lines_ > 0) killed += " and " + counted(killed_lines_, "line");
        return "totals: siftweed would kill " + killed + " in " + counted(groups_with_kills_, "group file") +
               ", and delete " + counted(deleted_files_, "file");
    }

    void print_table(const std::string& title, const KillTextTable& table) {
        // A title that starts with blanks belongs to a group section, so its rows are set in two
        // columns further than those of the global table.
        const std::string indent = title.starts_with(" ") ? "    " : "  ";
        out_ << title;
        if (history_) out_ << ", history " << table.history_file;
        out_ << "\n";
        if (table.rows.empty()) {
            out_ << indent << "(no kill texts)\n";
            return;
        }
        struct Cells {
            std::string index, now, stored, last_hit, days;
        };
        // Every cell is turned into text before anything is printed, because a column's width is
        // known only after its last row.
        std::vector<Cells> cells;
        // Despite its name this is the heading row; the widths are in w, which starts with the
        // lengths of these headings so that no column is narrower than its title.
        Cells width{"#", "now", "stored", "last hit", "days"};
        std::size_t w[5] = {1, 3, 6, 8, 4};
        for (const KillTextRow& r : table.rows) {
            // A text whose history holds no hit has no last hit to show.
            const bool never_hit = r.stored_hits == 0;
            // The days cell shows "-" when the history gives no day count or the text has never
            // hit, even if a count is present.
            Cells c{std::to_string(r.index + 1), std::to_string(r.hits_now), stored_form(r.stored_hits),
                    never_hit ? "never hit" : shown(r.last_hit, false),
                    r.days_since && !never_hit ? std::to_string(*r.days_since) : "-"};
            w[0] = std::max(w[0], c.index.size());
            w[1] = std::max(w[1], c.now.size());
            w[2] = std::max(w[2], c.stored.size());
            w[3] = std::max(w[3], c.last_hit.size());
            w[4] = std::max(w[4], c.days.size());
            cells.push_back(std::move(c));
        }
        // Leaves the line open so that the caller can add the kill text, or the words "kill text"
        // for the heading. Without history the last three columns are dropped, and their widths go
        // unused.
        auto row = [&](const Cells& c) {
            out_ << indent << padded_left(c.index, w[0]) << "  " << padded_left(c.now, w[1]);
            if (history_) {
                std::string last_hit = c.last_hit;
                // Dates are filled up on the right, unlike the numbers. The maximum keeps resize
                // from cutting a longer text.
                last_hit.resize(std::max(w[3], last_hit.size()), ' ');
                out_ << "  " << padded_left(c.stored, w[2]) << "  " << last_hit << "  " << padded_left(c.days, w[4]);
            }
            out_ << "  ";
        };
        row(width);
        out_ << "kill text\n";
        for (std::size_t i = 0; i < cells.size(); ++i) {
            row(cells[i]);
            out_ << shown(table.rows[i].text);
            // Several markers share one pair of brackets, as in "[stale; mostly quoted]"; a row
            // without markers gets no brackets.
            std::string markers;
            for (const Marker& m : table.rows[i].markers) {
                if (!markers.empty()) markers += "; ";
                markers += marker_text(m);
            }
            if (!markers.empty()) out_ << "  [" << markers << "]";
            out_ << "\n";
            // Indented by the width of the index column and its gap, so the figures start under
            // the "now" column. A text whose figures are empty gets no second line.
            if (const std::string figures = figures_text(table.rows[i].figures); !figures.empty())
                out_ << indent << std::string(w[0], ' ') << "  " << figures << "\n";
        }
    }

    // A short diff: "+" for a unit the lists of the directory would kill,
    // "-" for one they would spare.
    void print_replay(const Replay& r) {
        out_ << "\nreplay with the kill lists of " << shown(r.lists_from, false) << ": " << r.newly_killed.size()
             << " newly killed, " << r.newly_spared.size() << " newly spared\n";
        // Each item carries its own group, mode and list file, so the diff needs nothing from the
        // group sections, whose current group is already cleared.
        auto item = [&](char sign, const ReplayItem& i) {
            out_ << sign << " " << shown(i.group, false) << (i.mode == Mode::message ? " message " : " line ") << i.number
                 << " by " << i.list_file << " #" << i.index + 1 << " " << shown(i.kill_text) << ": "
                 << shown(i.first_line) << "\n";
        };
        for (const ReplayItem& i : r.newly_killed) item('+', i);
        for (const ReplayItem& i : r.newly_spared) item('-', i);
    }

    std::ostream& out_;
    // Empty unless replay was called; end then leaves the diff out.
    std::optional<Replay> replay_;
    bool history_ = true;
    bool zerodlu_ = false;
    // Set only between group_begin and group_end of a filtered group.
    const GroupHeader* group_ = nullptr;
    std::uint64_t killed_messages_ = 0;
    std::uint64_t killed_lines_ = 0;
    std::uint64_t groups_with_kills_ = 0;
    // Unwanted, empty and small filtered files together, each counted where its deletion is
    // reported.
    std::uint64_t deleted_files_ = 0;
};

}  // namespace

// The printer keeps a reference to the stream, so the stream must outlive it.
std::unique_ptr<ReportSink> make_text_printer(std::ostream& out) { return std::make_unique<TextPrinter>(out); }

}  // namespace swreport
