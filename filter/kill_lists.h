// Kill lists and their histories. A kill list is the lines of a kill list
// file, each with its trailing blanks removed, in file order; beside each
// kill text the history keeps a hit count and a last-hit date, carried from
// run to run in a history file of two-line records:
//
//     <kill text>CR LF
//     <count in number form> <blanks to column 15><MM-DD-YYYY>CR LF
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dos/number_form.h"
#include "state/kill_list_id.h"

namespace dos {
struct Runtime;
}

namespace siftweed {

struct KillEntry {
    std::string text;
    dos::Single hits = 0;
    std::string last_hit;  // date text
};

struct KillList {
    std::vector<KillEntry> entries;
    // The list's file exists but could not be read: the list is empty, and
    // its history file is kept as it is instead of being rewritten.
    bool unreadable = false;
    // Its history file exists but could not be opened or read: the history
    // file is kept as it is instead of being rewritten.
    bool history_unreadable = false;
};


// An entry of the global or the group kill list; `index` is 0-based.
struct Hit {
    KillListId list;
    int index;
};

// The entry a hit names.
inline KillEntry& entry_of(KillList& global, KillList& group, const Hit& hit) {
    KillList& list = hit.list == KillListId::global ? global : group;
    return list.entries[static_cast<std::size_t>(hit.index)];
}
inline const KillEntry& entry_of(const KillList& global, const KillList& group, const Hit& hit) {
    const KillList& list = hit.list == KillListId::global ? global : group;
    return list.entries[static_cast<std::size_t>(hit.index)];
}

// The loaders and savers work through the runtime's channels under the trap
// in force, each file opened and closed within the call.

// A history file and the channel it is read and written on.
struct HistoryFile {
    int channel;
    std::string name;
};
HistoryFile global_history_file();                         // "siftweed.khf", channel 2
HistoryFile group_history_file(const std::string& base);  // `<base>.khf`, channel 4

// Where a history comes from when it is not the file's own bytes: the list a
// run saved into the file earlier (a run that writes nothing asks its actor),
// or null for the file itself.
using SavedHistory = std::function<const KillList*(const std::string& name)>;

// "siftweed.dat" into the global kill list (channel 2); `file` is the name
// the list is read under (another directory's "siftweed.dat", for a replay).
void load_global_kill_list(dos::Runtime& rt, KillList& list, const std::string& file = "siftweed.dat");
// Hit counts 0 and today's date, then "siftweed.khf" merged in (channel 2).
void load_global_history(dos::Runtime& rt, KillList& list, const std::string& today,
                         const SavedHistory& saved = nullptr);
// `<base>.swl` into the group kill list and, with history tracking, `<base>.khf`
// merged in (channel 4). True when a group kill list is present (`<base>.swl`
// could be opened); the list is empty when it is not. `file`, when not
// empty, is the name the list is read under instead of `<base>.swl`.
bool load_group_kill_list(dos::Runtime& rt, const std::string& base, KillList& list, bool with_history,
                          const std::string& today, const SavedHistory& saved = nullptr,
                          const std::string& file = "");
// A list that could not be read (its file exists, but opening or reading it
// failed) is empty and marked unreadable; the error is shown as any failed
// operation's. The savers then leave its history file as it is.

// A history file rewritten from a list; the records of a list that could not
// be read are kept as they are.
void save_history(dos::Runtime& rt, const HistoryFile& file, const KillList& list);

// The start of a history: every kill text at 0 hits and today's date.
void start_history(KillList& list, const std::string& today);
// Finds, for a key, the first entry of a list whose kill text equals it byte
// for byte, in constant time: a history record is looked up this way for
// every kill text. The list's texts must not change while this is used.
class FirstEntryIndex {
public:
    explicit FirstEntryIndex(KillList& list);
    // The first entry equal to `key`, or nullptr.
    KillEntry* find(std::string_view key) const;

private:
    KillList& list_;
    std::unordered_map<std::string_view, std::size_t> first_;
};

// A history record merged into the list: the first kill text equal to the
// record's key byte for byte takes its count and date.
void merge_record(const FirstEntryIndex& list, const KillEntry& record);

}  // namespace siftweed
