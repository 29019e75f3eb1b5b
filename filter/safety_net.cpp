#include "filter/safety_net.h"

#include <cctype>
#include <cstdlib>
#include <limits>

#include "errors/error.h"
#include "errors/control.h"
#include "host/late_writers.h"
#include "dos/text.h"
#include "host/host_files.h"
#include "program/process.h"
#include "state/state_files.h"
#include "filter/run_record_sink.h"

namespace siftweed {

namespace {


// A text of the files or the command line in quotes, as the log shows it
// (its control bytes escaped when the line is written), so that a search
// finds the text as the file holds it.
std::string quoted(std::string_view text) {
    std::string out = "\"";  // appended: "x" + std::string draws a false overlap warning when optimised
    out.append(text).push_back('"');
    return out;
}

// A deletion's reason as the manifest names it and as the log says it.
// How long a file to be deleted that another program holds locked is waited for.
constexpr std::chrono::seconds deletion_lock_wait{10};

// A deletion's reason as the manifest names it and as the log says it.
struct ReasonTexts {
    const char* name;
    const char* words;
};

ReasonTexts texts_of(DeletionReason why) {
    switch (why) {
        case DeletionReason::unwanted: return {"unwanted", "by the unwanted-group list"};
        case DeletionReason::empty: return {"empty", "as empty"};
        case DeletionReason::small: return {"small", "as 10 bytes or less"};
    }
    return {"", ""};
}

// Drive mappings (DOS_DRIVE_X) that name no directory: the drive finds
// nothing there, and the user is told at the end.
std::vector<std::string> drive_mapping_notes() {
    std::vector<std::string> notes;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const std::string variable = std::string("DOS_DRIVE_") + letter;
        const char* value = std::getenv(variable.c_str());
        if (value == nullptr || *value == '\0') continue;
        int error = 0;
        const auto st = dos::host::entry_status(value, &error);
        if (st && st->kind == dos::host::Kind::directory) continue;
        notes.push_back(variable + "=" + value + " is no directory" +
                        (error ? " (" + dos::host_reason(error) + ")" : "") + "; drive " + letter +
                        ": finds nothing there");
    }
    return notes;
}

}  // namespace

// Keeps every file of one removal in the store before it goes, and logs it.
class KeptDeletion final : public dos::DeletionWatch {
public:
    KeptDeletion(SafetyNet& net, DeletionReason why, std::string dos_dir)
        : net_(net), why_(why), dos_dir_(std::move(dos_dir)) {}

    // The file is kept in the store, and the manifest says so, both on the
    // disk, before it is deleted: a run stopped at any point leaves it in
    // the work directory or in the store. No store, no deletion: the
    // store's error is raised and the file stays.
    void before_delete(const std::string& host_path) override {
        size_ = 0;
        kept_.clear();
        not_kept_.clear();
        try {
            size_ = dos::size_of_file(host_path);
        } catch (const dos::BasicError&) {
        }
        if (!net_.place_.keeping) return;
        if (!net_.may_take_away()) dos::raise_error(net_.store_unready_number());
        const std::string dos_name = dos_dir_ + host_path.substr(host_path.rfind('/') + 1);
        // Writers that lock wait from the keeping to the deletion, so that
        // nothing they write falls between; a file that cannot be opened
        // is kept without (its copy fails on its own).
        lock_.reset();
        bool opened = true;
        std::optional<dos::host::Lock> held;
        try {
            held = dos::host::Lock::on_path(host_path, deletion_lock_wait, dos::check_break);
        } catch (const dos::BasicError&) {
            opened = false;
        }
        if (opened && !held) dos::raise_error(dos::err::permission_denied);
        lock_ = std::move(held);
        if (lock_) kept_size_ = dos::host::open_status(lock_->descriptor()).size;
        kept_ = net_.store_.keep_before_delete({"", size_, texts_of(why_).name, dos_name, host_path}, not_kept_);
        if (kept_.empty() && not_kept_.empty()) dos::raise_error(net_.store_unready_number());
    }

    void after_delete(const std::string& host_path, bool deleted) override {
        if (!deleted) {
            lock_.reset();
            if (!kept_.empty()) net_.store_.not_deleted(kept_);
            return;
        }
        // Writers that waited for the lock append to the deleted file once
        // it is let go: a copy gets their bytes too.
        if (lock_ && !kept_.empty()) {
            dos::host::let_waiting_writers_through(lock_->descriptor(), deletion_lock_wait, dos::check_break);
            net_.store_.add_late_bytes(kept_, lock_->descriptor(), kept_size_);
        }
        lock_.reset();
        net_.words_.file_deleted();
        const std::string dos_name = dos_dir_ + host_path.substr(host_path.rfind('/') + 1);
        if (!kept_.empty()) net_.store_.deleted(kept_);
        const std::string file = dos_name + " (" + host_path + ")";
        net_.event("deleted " + std::string(texts_of(why_).words) + ": " + file + ", " + std::to_string(size_) +
                   " bytes" + (kept_.empty() ? ", not kept" : ", kept as " + kept_));
        if (!not_kept_.empty()) net_.problem("the deleted file " + file + " was not kept: " + not_kept_);
    }

private:
    SafetyNet& net_;
    DeletionReason why_;
    std::string dos_dir_;
    std::string kept_;
    std::string not_kept_;  // why a file that could not be read was not kept
    std::int64_t size_ = 0;
    std::optional<dos::host::Lock> lock_;  // on the file from its keeping to its deletion
    std::int64_t kept_size_ = 0;           // its size when locked
};

SafetyNet::SafetyNet(dos::Runtime& rt, StatePlace place, std::time_t start, long process_id)
    : rt_(rt),
      place_(std::move(place)),
      start_(start),
      run_id_(run_id_for(start, process_id)),
      log_(nullptr, run_id_),
      store_() {
    // The state is no file of the DOS side: no wildcard stands for it.
    rt_.fs.keep_out_of_listings(place_.directory);
}

std::string SafetyNet::host_of(const std::string& dos_name) const {
    const std::string name = dos_name.empty() ? "." : dos_name;
    try {
        return rt_.fs.resolve_existing(name);
    } catch (const dos::BasicError&) {
    }
    try {
        return rt_.fs.resolve_for_create(name);
    } catch (const dos::BasicError& e) {
        // Why there is none: a drive without a directory, or the DOS error.
        if (e.number == dos::err::disk_not_ready) {
            const char drive = name.size() > 1 && name[1] == ':' ? static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])))
                                                                   : rt_.fs.current_drive();
            return std::string("no host path: drive ") + drive + ": has no directory (DOS_DRIVE_" + drive +
                   " is not set)";
        }
        // A directory on the way is not there: the path as named.
        if (e.number == dos::err::path_not_found) {
            try {
                return rt_.fs.path_as_named(name);
            } catch (const dos::BasicError&) {
            }
        }
        return "no host path: " + dos::error_words(e.number);
    }
}

void SafetyNet::start_run(const std::string& work_dir) {
    work_dir_ = work_dir;
    const std::string work_host = host_of(work_dir);
    for (const std::string& note : drive_mapping_notes()) {
        words_.note(note);
        early_events_.push_back("note: " + note);
    }
    StateAccess access = open_state_directory(place_.directory);
    if (!access.note.empty()) words_.note(access.note);
    state_ = std::move(access.directory);
    log_ = RunLog(&state_, run_id_);
    if (place_.keeping) store_ = KilledStore(&state_, {run_id_, local_iso_time(start_), work_dir, work_host, rt_.tail});
    if (!state_.held()) {
        state_refusal_ = access.refusal;
        started_ = true;
        early_events_.clear();
        problem(access.refusal + "; nothing of this run is logged or kept");
        return;
    }
    const std::time_t cutoff = place_.keep_days == 0 ? std::numeric_limits<std::time_t>::max()
                                                      : start_ - std::time_t(place_.keep_days) * 24 * 60 * 60;
    log_.prune(cutoff);
    store_.prune(cutoff);
    log_.write("run start: command tail " + quoted(rt_.tail) + ", work directory " +
               quoted(work_dir.empty() ? "(current directory)" : work_dir) + " (" + work_host + ")");
    started_ = true;
    for (const std::string& e : early_events_) log_.write(e);
    early_events_.clear();
}

bool SafetyNet::store_ready() { return place_.keeping && state_.held() && store_.ready(); }

bool SafetyNet::may_take_away() {
    if (!place_.keeping || store_ready()) return true;
    if (!no_store_told_) {
        no_store_told_ = true;
        store_failure_noted_ = true;
        problem(store_.killed_count() + store_.deleted_count() == 0
                    ? "nothing was killed or deleted, for nothing could be kept: " + store_unready_words()
                    : store_unready_words() + "; from then on nothing was killed or deleted");
    }
    return false;
}

std::string SafetyNet::store_unready_words() const {
    if (!place_.keeping) return "SIFTWEED_KEEP_DAYS=off keeps nothing";
    if (!state_.held()) return state_refusal_.empty() ? "the state directory is not open yet" : state_refusal_;
    return "the killed store " + store_.run_dir() + " cannot be written: " + store_.failure();
}

int SafetyNet::store_unready_number() const {
    if (state_.held() && store_.failure_number() != 0) return store_.failure_number();
    return dos::err::path_file_access_error;
}

void SafetyNet::event(const std::string& text) {
    if (started_)
        log_.write(text);
    else
        early_events_.push_back(text);
}

void SafetyNet::problem(const std::string& words) {
    words_.problem(words);
    event("problem: " + words);
}

std::string SafetyNet::failure_words(int number) const {
    return dos::error_words(number, rt_.traps.last_host_errno());
}

void SafetyNet::error(int number) {
    const std::string name = rt_.channels.last_name();
    std::string words = failure_words(number) + " during " + (step_.empty() ? "start-up" : step_);
    if (!name.empty()) words += ", last file " + name + " (" + host_of(name) + ")";
    words += number == dos::err::bad_file_name_or_number || number == dos::err::file_not_found
                 ? "; not shown on the screen"
                 : "; shown on the screen";
    // The reads and writes of a file that could not be opened fail in turn
    // (52): the one line about the failed open says all.
    if (number == dos::err::bad_file_name_or_number && step_ == failed_step_ && name == failed_name_) {
        event("note: " + words);
        return;
    }
    if (number != dos::err::bad_file_name_or_number) {
        failed_step_ = step_;
        failed_name_ = name;
    }
    if (number == dos::err::file_not_found) {
        // A missing group list is an empty one, but the user is told that
        // nothing was filtered for want of it; without the return file the
        // reader's directory is not known.
        const std::string leaf = dos::lower(name.substr(name.find_last_of("\\/:") + 1));
        if (leaf == "siftweed.grp") {
            const std::string missing = "the group list " + name + " (" + host_of(name) + ") does not exist: " +
                                        failure_words(number) + "; no group file was filtered";
            event("note: " + missing);
            words_.note(missing);
        } else if (leaf == "siftweed.rbo") {
            problem("the return file " + name + " (" + host_of(name) + ") does not exist: " + failure_words(number) +
                    "; it names the reader's directory");
        } else {
            // A list that is not there is an empty list: no problem, but logged.
            event("note: " + words);
        }
        return;
    }
    problem(words);
}

void SafetyNet::group_not_opened(const std::string& dos_name, int number) {
    const std::string words = "the group file " + dos_name + " (" + host_of(dos_name) + ") cannot be opened: " +
                              failure_words(number) + "; it was passed over";
    // A work directory that does not exist is told once, not for every group.
    if ((number == dos::err::path_not_found || number == dos::err::disk_not_ready) && !work_dir_exists()) {
        if (!missing_work_dir_told_)
            problem("the work directory " + work_dir_ + " (" + host_of(work_dir_) + ") does not exist: " +
                    failure_words(number) + "; every group file in it was passed over");
        missing_work_dir_told_ = true;
        event("note: " + words);
        return;
    }
    problem(words);
}

bool SafetyNet::work_dir_exists() const {
    try {
        rt_.fs.resolve_existing(work_dir_.empty() ? "." : work_dir_);
        return true;
    } catch (const dos::BasicError&) {
        return false;
    }
}

void SafetyNet::group_abandoned(const std::string& dos_name, const std::string& host_path, int number) {
    problem("the group file " + dos_name + " (" + (host_path.empty() ? host_of(dos_name) : host_path) +
            ") was left as it was: " + failure_words(number) + " during " + step_);
}

std::unique_ptr<KilledGroupWriter> SafetyNet::killed_writer(const std::string& group_name, const std::string& dos_name,
                                                         const std::string& host_path, bool line_mode) {
    if (!active() || !place_.keeping) return nullptr;
    return std::make_unique<KilledGroupWriter>(store_, group_name, dos_name, host_path, line_mode);
}

void SafetyNet::group_filtered(const std::string& dos_name, const std::string& host_path, std::int64_t before,
                               std::int64_t after, const RunRecordSink& record, bool line_mode) {
    words_.group_killed(host_path, static_cast<std::int64_t>(record.killed()), line_mode);
    std::string hits;
    for (const KillListId list : {KillListId::global, KillListId::group}) {
        const auto& counts = record.hits(list);
        for (std::size_t i = 0; i < counts.size(); ++i)
            if (counts[i] > 0)
                hits += ", " + std::string(record.list_file(list)) + " #" + std::to_string(i + 1) + " " +
                        quoted(record.text(list, i)) + " " + std::to_string(counts[i]);
    }
    event("filtered " + dos_name + " (" + host_path + "): " + std::to_string(before) + " -> " +
               std::to_string(after) + " bytes, kept " + std::to_string(record.kept()) + ", killed " +
               std::to_string(record.killed()) + (hits.empty() ? "" : "; hits:" + hits.substr(1)));
}

std::unique_ptr<dos::DeletionWatch> SafetyNet::deletions(DeletionReason why, std::string dos_dir) {
    return std::make_unique<KeptDeletion>(*this, why, std::move(dos_dir));
}

// The problem is noted first, because end_run passes on what has been collected by then.
void SafetyNet::ended_early(const std::string& why) {
    problem(why);
    end_run("ended before its first stage, exit status 1");
}

void SafetyNet::reader_not_started(int number, const std::string& why) {
    const char drive = rt_.fs.current_drive();
    const std::string dir = std::string(1, drive) + ":" + rt_.fs.current_directory(drive).value_or("\\");
    const std::string reader = "the reader READER.EXE in " + dir + " (" + host_of(dir) + ")";
    const std::string words = why.empty()
        ? reader + " could not be started: " + dos::error_words(number)
        : reader + " is a DOS program and could not be started: " + why + ": " + dos::error_words(number);
    const std::string how = "fatal error " + std::to_string(number) + ", exit status 1";
    if (!ended_) {
        problem(words);
        end_run(how);
        return;
    }
    // The run's end was logged as the hand-back, and its problems told, just
    // before the start: this one alone is told now, with how the run ends.
    words_.forget_problems();
    problem(words + "; the run ends with " + how + " after all");
    tell_problems();
}

void SafetyNet::note_store_failure() {
    if (store_failure_noted_ || !place_.keeping || !state_.held() || !store_.failed()) return;
    store_failure_noted_ = true;
    problem("the killed store " + store_.run_dir() + " could not be written (" + store_.failure() +
            "); what it could not keep was neither killed nor deleted");
}

int SafetyNet::end_run_without_reader() {
    note_store_failure();
    const int status = !words_.any_problem() && !log_.failed() ? 0 : 2;
    end_run("exit status " + std::to_string(status));
    return status;
}

void SafetyNet::end_run(const std::string& how) {
    if (ended_) return;
    ended_ = true;
    note_store_failure();
    note_lone_line_feeds();
    for (const std::string& name : rt_.fs.names_left_out())
        event("left out of every listing: " + quoted(name) + ", a name with a control character");
    const long seconds = static_cast<long>(std::time(nullptr) - start_);
    event("run end: " + how + ", " + std::to_string(seconds) + " s, killed " +
               std::to_string(store_.killed_count()) + " kept in the store, " + std::to_string(store_.deleted_count()) +
               " deleted files kept");
    tell_problems();
}

void SafetyNet::note_lone_line_feeds() {
    for (const auto& [host_path, count] : rt_.channels.lone_line_feeds()) {
        const std::string words = host_path + " holds " + std::to_string(count) + " line feed" +
                                  (count == 1 ? "" : "s") +
                                  " without carriage returns; such a line feed ends no line there";
        event("note: " + words);
        words_.note(words);
    }
}

void SafetyNet::tell_problems() {
    words_.tell(rt_.closing_words, {.ended = ended_,
                                    .run_id = run_id_,
                                    .all_kept = active() && place_.keeping && !store_.failed(),
                                    .logged = active(),
                                    .log_failed = log_.failed(),
                                    .log_path = log_.path(),
                                    .log_failure = log_.failure()});
}

}  // namespace siftweed
