#include "undo/restore.h"

#include <charconv>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "errors/control.h"
#include "errors/error.h"
#include "dos/text.h"
#include "state/killed_store.h"
#include "state/run_log.h"
#include "state/state_files.h"
#include "undo/still_there.h"

namespace swundo {

namespace {

using siftweed::DeletedEntry;
using siftweed::escape_controls;
using siftweed::KilledEntry;

// The record of a restore about to put a file in place.
struct Restoring {
    std::string kind;        // "killed" or "deleted"
    std::string store_file;  // as the manifest names it
    std::string work_name;   // the file in the work directory
    dos::FileIdentity identity;
};

std::uint64_t number_of(const std::string& text) {
    std::uint64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::optional<Restoring> read_restoring(const KeptRun& run) {
    std::optional<std::string> text;
    try {
        text = dos::read_whole_file(run.dir, siftweed::restoring_name);
    } catch (const dos::BasicError&) {
    }
    if (!text) return std::nullopt;
    for (const siftweed::ManifestRecord& r : siftweed::parse_manifest(*text))
        if (r.kind == "restoring" && r.fields.size() >= 5)
            return Restoring{r.fields[0], r.fields[1], r.fields[2], {number_of(r.fields[3]), number_of(r.fields[4])}};
    return std::nullopt;
}

void write_restoring(const KeptRun& run, const Restoring& r) {
    dos::replace_file_text(run.dir, siftweed::restoring_name,
                           siftweed::manifest_line("restoring", {r.kind, r.store_file, r.work_name,
                                                                 std::to_string(r.identity.device),
                                                                 std::to_string(r.identity.inode)}));
}

void drop_restoring(const KeptRun& run) noexcept {
    try {
        run.dir.remove(siftweed::restoring_name);
        run.dir.sync();
    } catch (const dos::BasicError&) {
    }
}

// The store's copy of what is now back in the work directory goes.
void drop_kept(const KeptRun& run, const std::string& kind, const std::string& store_file) {
    if (kind == "deleted") {
        const dos::host::HeldDirectory deleted = run.dir.directory(siftweed::deleted_dir_name);
        if (deleted.entry(deleted_store_file(store_file))) deleted.remove(deleted_store_file(store_file));
        deleted.sync();
        return;
    }
    try {
        const dos::host::HeldDirectory index = run.dir.directory(siftweed::index_dir_name);
        if (index.entry(store_file)) index.remove(store_file);
        index.sync();
    } catch (const dos::BasicError& e) {
        if (e.number != dos::err::path_not_found) throw;
    }
    if (run.dir.entry(store_file)) run.dir.remove(store_file);
    run.dir.sync();
}

std::string leaf(const std::string& dos_name) { return dos_name.substr(dos_name.find_last_of("\\/:") + 1); }

bool same_name(const std::string& a, const std::string& b) { return dos::lower(a) == dos::lower(b); }

// The group name a killed record belongs to: its DOS name without the work directory.
std::string group_of(const KeptRun& run, const KilledEntry& k) {
    return k.group_dos.substr(std::min(run.manifest.work_dir_dos.size(), k.group_dos.size()));
}

bool picked(const std::vector<std::string>& names, const std::string& name) {
    if (names.empty()) return true;
    for (const std::string& n : names)
        if (same_name(n, name)) return true;
    return false;
}

std::string failure_words(int number) { return dos::error_words(number); }

class Restore {
public:
    Restore(const KeptRun& run, bool dry_run) : run_(run), dry_run_(dry_run) {}

    // A restore recorded and interrupted is finished first, whatever is picked.
    void finish_interrupted() {
        const std::optional<Restoring> r = read_restoring(run_);
        if (!r || dry_run_ || !open_work()) return;
        if (dos::identity_of(work_, r->work_name) == r->identity) {
            try {
                drop_kept(run_, r->kind, r->store_file);
            } catch (const dos::BasicError& e) {
                kept_copy_stays(escape_controls(r->store_file), e.number);
                stopped_ = true;
                return;
            }
            std::cout << escape_controls(r->work_name) << ": an interrupted restore was finished\n";
        } else if (!still_to_do(*r)) {
            // Neither the file put in place nor the one about to be is there
            // (the group file was replaced since, say): whether it was put
            // back cannot be told, and it is not put back a second time.
            unsure_ = r->store_file;
            std::cerr << "swundo: whether the interrupted restore of " << escape_controls(r->work_name)
                      << " took place cannot be told (the file changed since); it is not restored again, and "
                      << escape_controls(run_.dir.path() + "/" + r->store_file) << " stays\n";
            status_ = 1;
            return;
        }
        drop_restoring(run_);
    }

    // Whether the file the record names still waits to be put in place: the
    // kept file itself, or a new file beside the work file, has the
    // identity recorded.
    bool still_to_do(const Restoring& r) const {
        if (r.kind == "deleted") {
            try {
                const dos::host::HeldDirectory deleted = run_.dir.directory(siftweed::deleted_dir_name);
                if (dos::identity_of(deleted, deleted_store_file(r.store_file)) == r.identity) return true;
            } catch (const dos::BasicError&) {
            }
        }
        const std::string beside = "." + r.work_name + ".new";
        for (const std::string& name : dos::directory_names(work_))
            if (name.starts_with(beside) && dos::identity_of(work_, name) == r.identity) return true;
        return false;
    }

    void deleted_file(const DeletedEntry& d) {
        dos::check_break();
        if (d.store_file == unsure_) return;
        const std::string name = escape_controls(leaf(d.dos_name));
        const std::string kept = deleted_store_file(d.store_file);
        const std::string to = work_file_name(run_.manifest, d.host_path);
        dos::host::HeldDirectory deleted;
        try {
            deleted = run_.dir.directory(siftweed::deleted_dir_name);
        } catch (const dos::BasicError&) {
        }
        if (!deleted.held() || !deleted.entry(kept)) {
            std::cout << name << ": already restored\n";
            return;
        }
        if (!open_work()) return;
        if (same_as_kept(deleted, kept, work_, to)) {
            never_deleted(d, deleted, kept);
            return;
        }
        if (work_.entry(to)) {
            std::cerr << "swundo: " << escape_controls(d.host_path) << " exists; " << name << not_restored() << "\n";
            status_ = 1;
            return;
        }
        if (!dry_run_) {
            try {
                dos::take_back(deleted, kept, work_, to, [&](const dos::FileIdentity& id) {
                    write_restoring(run_, {"deleted", d.store_file, to, id});
                });
            } catch (const dos::BasicError& e) {
                if (!dos::identity_of(work_, to) || dos::identity_of(deleted, kept)) {
                    std::cerr << "swundo: " << escape_controls(d.host_path) << ": " << failure_words(e.number) << "; "
                              << name << not_restored() << "\n";
                    status_ = 1;
                    return;
                }
            }
            drop_restoring(run_);
        }
        std::cout << would() << name << " (" << d.size << " bytes) to " << escape_controls(d.host_path) << "\n";
    }

    // How each group file stands to its killed units, looked at before the
    // restore changes any: a group listed twice by the run has two store
    // files, and putting back the first pass's units must not hide that the
    // file is still the one the second pass read.
    void look_at_group_files(const std::vector<std::string>& order,
                             std::map<std::string, std::vector<const KilledEntry*>>& by_file) {
        if (!open_work()) return;
        for (const std::string& file : order) {
            const KilledEntry& first = *by_file[file].front();
            const std::string to = work_file_name(run_.manifest, first.group_host);
            if (!to.empty()) group_states_[file] = group_file_state(run_, work_, to, file, first);
        }
    }

    void killed_units(const std::string& file, const std::vector<const KilledEntry*>& units) {
        dos::check_break();
        if (file == unsure_) return;
        const KilledEntry& first = *units.front();
        const std::string group = escape_controls(group_of(run_, first));
        const std::string host = escape_controls(first.group_host);
        if (!run_.dir.entry(file)) {
            std::cout << group << ": killed " << first.mode << "s already restored\n";
            return;
        }
        if (!open_work()) return;
        if (const auto state = group_states_.find(file);
            state != group_states_.end() && state->second != GroupFileState::units_missing) {
            never_replaced(file, units, state->second);
            return;
        }
        const std::string to = work_file_name(run_.manifest, first.group_host);
        std::string bytes;
        try {
            for (const KilledEntry* k : units) bytes += dos::read_file_range(run_.dir, file, k->offset, k->length);
            if (!dry_run_)
                dos::append_by_replacement(work_, to, bytes, [&](const dos::FileIdentity& id) {
                    write_restoring(run_, {"killed", file, to, id});
                });
        } catch (const dos::BasicError& e) {
            std::cerr << "swundo: " << host << ": " << failure_words(e.number) << "; the killed " << first.mode
                      << "s of " << group << not_restored() << "\n";
            status_ = 1;
            return;
        }
        const std::string counted = std::to_string(units.size()) + " killed " + first.mode + (units.size() == 1 ? "" : "s");
        std::cout << would() << counted << " (" << bytes.size() << " bytes) to " << group << " (" << host << ")\n";
        if (dry_run_) return;
        // They are back in the group file: the store's copy goes, and a
        // copy that stays is finished by the next restore.
        try {
            drop_kept(run_, "killed", file);
            drop_restoring(run_);
        } catch (const dos::BasicError& e) {
            kept_copy_stays(std::string("of ") + group + " in " + escape_controls(run_.dir.path()), e.number,
                            "; the next restore of this run finishes it");
            // The record of this restore must stay for the next one: no
            // other restore may write its own over it.
            stopped_ = true;
        }
    }

    int status() const { return status_; }
    // A restore whose record must stay for the next one goes no further.
    bool stopped() const { return stopped_; }

private:
    // The run was stopped before it replaced the group file: every unit it
    // killed is still there. When the file is the very one the run read,
    // the store's copy goes, as the run itself takes it back from a group
    // it leaves as it was; a file changed since keeps it.
    void never_replaced(const std::string& file, const std::vector<const KilledEntry*>& units, GroupFileState state) {
        const KilledEntry& first = *units.front();
        const std::string counted = std::to_string(units.size()) + " killed " + first.mode + (units.size() == 1 ? "" : "s");
        std::cout << escape_controls(group_of(run_, first)) << ": the run never replaced "
                  << escape_controls(first.group_host) << "; its " << counted
                  << (units.size() == 1 ? " is" : " are") << " still in it, nothing of it needs putting back";
        if (state == GroupFileState::holds_units_changed) {
            std::cout << " (it changed since; the kept copy stays in " << escape_controls(run_.dir.path()) << ")\n";
            return;
        }
        std::cout << "\n";
        if (dry_run_) return;
        try {
            drop_kept(run_, "killed", file);
        } catch (const dos::BasicError& e) {
            kept_copy_stays(std::string("of ") + escape_controls(group_of(run_, first)) + " in " + escape_controls(run_.dir.path()),
                            e.number);
        }
    }

    // The run was stopped after it kept the file and before it deleted it:
    // the manifest says so, as the run itself says of a file it did not
    // delete after all, and the kept copy goes.
    void never_deleted(const DeletedEntry& d, const dos::host::HeldDirectory& deleted, const std::string& kept) {
        std::cout << escape_controls(leaf(d.dos_name)) << ": the run never deleted " << escape_controls(d.host_path)
                  << "; it is there as the run kept it, nothing of it needs putting back\n";
        if (dry_run_) return;
        try {
            dos::append_to_file(run_.dir, siftweed::manifest_name, siftweed::manifest_line("undeleted", {d.store_file}),
                                true);
            deleted.remove(kept);
            deleted.sync();
        } catch (const dos::BasicError& e) {
            kept_copy_stays(escape_controls(d.store_file) + " in " + escape_controls(run_.dir.path()), e.number);
        }
    }

    // A kept copy that could not be removed, `which` naming it: the restore
    // ends with status 1.
    void kept_copy_stays(const std::string& which, int number, std::string_view after = "") {
        std::cerr << "swundo: the kept copy " << which << " could not be removed: " << failure_words(number) << after
                  << "\n";
        status_ = 1;
    }

    const char* would() const { return dry_run_ ? "would restore " : "restored "; }
    const char* not_restored() const { return dry_run_ ? " would not be restored" : " not restored"; }

    bool open_work() {
        if (work_.held()) return true;
        if (work_failed_) return false;
        try {
            work_ = dos::host::HeldDirectory::open_without_links(run_.manifest.work_dir_host);
            return true;
        } catch (const dos::BasicError& e) {
            std::cerr << "swundo: the work directory " << escape_controls(run_.manifest.work_dir_host)
                      << " cannot be reached without links: " << failure_words(e.number) << "; nothing restored\n";
            work_failed_ = true;
            status_ = 1;
            return false;
        }
    }

    const KeptRun& run_;
    bool dry_run_;
    dos::host::HeldDirectory work_;
    bool work_failed_ = false;
    std::map<std::string, GroupFileState> group_states_;  // by store file
    std::string unsure_;  // the store file of a restore that may or may not have taken place
    bool stopped_ = false;
    int status_ = 0;
};

}  // namespace

int restore_run(const KeptRun& run, const std::vector<std::string>& names, bool dry_run) {
    Restore restore(run, dry_run);
    restore.finish_interrupted();
    for (const std::string& r : run.refused) std::cerr << "swundo: " << escape_controls(r) << " left alone\n";
    // Killed units, per store file, in the order they were killed.
    std::map<std::string, std::vector<const KilledEntry*>> by_file;
    std::vector<std::string> order;
    for (const KilledEntry& k : run.manifest.killed) {
        if (!picked(names, group_of(run, k))) continue;
        if (!by_file.count(k.store_file)) order.push_back(k.store_file);
        by_file[k.store_file].push_back(&k);
    }
    if (!order.empty() && !restore.stopped()) restore.look_at_group_files(order, by_file);
    // Deleted files first: a group deleted after its filtering comes back
    // before its killed messages are appended to it.
    for (const DeletedEntry& d : run.manifest.deleted)
        if (picked(names, leaf(d.dos_name)) && !restore.stopped()) restore.deleted_file(d);
    for (const std::string& file : order)
        if (!restore.stopped()) restore.killed_units(file, by_file[file]);
    return restore.status() | (run.refused.empty() ? 0 : 1);
}

}  // namespace swundo
