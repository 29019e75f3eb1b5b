// The report as values: what a siftweed run would do to each group file and
// how each kill text stands. The builder (report_builder.h) hands them to a
// sink one after the other, so that a group's killed messages can be printed
// as they are found instead of being held; the printers are sinks.
//
// Order of the calls: begin; for every non-empty group name, group_begin,
// killed (for each killed message or line, when they are listed), group_end;
// then end with the global kill list. Indexes of kill texts are 0-based here
// and shown 1-based (the line of the kill list file).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/number_form.h"
#include "filter/kill_lists.h"
#include "filter/run_options.h"
#include "filter/scanner.h"

namespace swreport {

// The filter mode of a group file, as the scanner reads it.
using Mode = siftweed::ScanMode;

// A file that the unwanted-group list deletes before anything is read.
struct UnwantedFile {
    std::size_t line = 0;  // 1-based line of "kill-.grp"
    std::string entry;     // that line, as siftweed uses it
    std::string path;      // work directory + the name on disk
    std::int64_t size = 0;
};

struct RunHeader {
    std::string tail;      // the command tail as siftweed reads it
    std::string work_dir;  // "" for the current directory
    siftweed::RunOptions options;
    std::string today;     // date text
    int stale_days = 180;
    bool list_killed = true;
    std::vector<std::string> notes;  // things siftweed would show or do besides filtering
    std::vector<UnwantedFile> unwanted;  // what "kill-.grp" deletes, in order
};

// What becomes of a group file in the run.
enum class GroupFate {
    filtered,        // read to its end and replaced by what is kept
    cannot_open,     // siftweed shows its name and goes on
    empty,           // 0 bytes: deleted unless -ZERODLU, no group kill list loaded
    unwanted,        // deleted before by the unwanted-group list "kill-.grp"
    filtered_again,  // listed before: its filtered text is read again, and nothing more is killed
    abandoned,       // a read failed: the group file stays as it was
};

struct GroupHeader {
    std::size_t entry = 0;  // 1-based place in the group list
    std::string name;       // as in the group list
    std::string path;       // work directory + name
    std::string base;
    Mode mode = Mode::message;
    GroupFate fate = GroupFate::filtered;
    std::string reason;        // why it cannot be opened
    std::size_t earlier = 0;   // the entry a repeat or a shared base name refers to
    std::int64_t size = 0;     // bytes, when it could be opened
    std::string kill_list_file;  // `<base>.swl`
    bool kill_list_present = false;
    std::vector<std::string> notes;
};

struct KilledItem {
    std::uint64_t number = 0;  // 1-based message or line of the group file
    siftweed::KillListId list = siftweed::KillListId::global;
    int index = 0;
    std::string_view kill_text;
    std::string_view first_line;  // of the message; in line mode the line itself
};

struct GroupTotals {
    std::uint64_t kept = 0;    // messages or lines
    std::uint64_t killed = 0;
    std::int64_t bytes_after = 0;  // size of the filtered text
    bool deleted_after = false;    // at most 10 bytes left and no -ZERODLU
    std::string failure;           // for an abandoned group: the reason
};

// line_feeds: the text holds a line feed without a carriage return (the
// list file has Unix line ends), which no line of a group file holds.
enum class MarkerKind {
    never_hits,
    duplicate,
    case_twin,
    tab_twin,
    stale,
    line_feeds,
    covered,        // another text occurs inside it: it can never kill alone
    all_shared,     // it kills now, but every unit it kills another text hits too
    mostly_quoted,  // more than half of its kills hit it only in quoted lines
    one_group,      // a global text whose hits, now and kept, all fall in one group file
};

struct Marker {
    Marker(MarkerKind k, int other_text = -1, bool collides_folded = false, bool of_global = false)
        : kind(k), other(other_text), collides(collides_folded), other_global(of_global) {}

    MarkerKind kind;
    int other = -1;         // the kill text it repeats, resembles or holds
    bool collides = false;  // case twin where letter case is folded
    bool other_global = false;  // covered: the other text is of the global kill list
    std::string group;       // one group: the group file's name
    std::string group_list;  // and its group kill list file
};

// What a kill text alone does, and where (kill_figures.h).
struct TextFigures {
    std::uint64_t unique_kills = 0;
    std::uint64_t places[4] = {0, 0, 0, 0};  // header, body, quoted, signature
    std::uint64_t quoted_only = 0;
    std::uint64_t case_misses = 0;
    std::uint64_t kept_runs_kills = 0;
};

struct KillTextRow {
    int index = 0;
    std::string_view text;
    std::uint64_t hits_now = 0;
    dos::Single stored_hits = 0;  // from the history
    std::string_view last_hit;     // date text from the history
    std::optional<long> days_since;
    std::vector<Marker> markers;
    TextFigures figures;
};

struct KillTextTable {
    std::string file;          // "siftweed.dat" or `<base>.swl`
    std::string history_file;  // "siftweed.khf" or `<base>.khf`
    bool history_shown = true; // not under -HIST
    std::vector<KillTextRow> rows;
};

// A unit that a replay of other kill lists kills or spares.
struct ReplayItem {
    std::string group;  // as in the group list
    Mode mode = Mode::message;
    std::uint64_t number = 0;
    std::string list_file;  // of the kill text responsible, now or before
    int index = 0;
    std::string kill_text;
    std::string first_line;
};

struct Replay {
    std::string lists_from;  // the directory as given
    std::vector<ReplayItem> newly_killed;
    std::vector<ReplayItem> newly_spared;
};

class ReportSink {
public:
    virtual ~ReportSink() = default;
    virtual void begin(const RunHeader& header) = 0;
    virtual void group_begin(const GroupHeader& group) = 0;
    virtual void killed(const KilledItem& item) = 0;
    // `kill_list` is null when the group has no group kill list in use.
    virtual void group_end(const GroupHeader& group, const GroupTotals& totals, const KillTextTable* kill_list) = 0;
    // Before end, with --with-lists: what the kill lists of another
    // directory would change.
    virtual void replay(const Replay&) {}
    virtual void end(const KillTextTable& global) = 0;
};

}  // namespace swreport
