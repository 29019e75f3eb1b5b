#include "state/killed_store.h"

#include <algorithm>
#include <cstring>

#include "errors/error.h"

namespace siftweed {

std::string store_name_of(const std::string& group_name) {
    std::string name = group_name;
    for (char& c : name)
        if (c == '/' || c == '\\' || c == ':' || c == '\0') c = '_';
    // Never hidden, and never one of the run directory's own names.
    if (name.empty() || name[0] == '.' || name == deleted_dir_name || name == index_dir_name || name == manifest_name ||
        name == restoring_name)
        name.insert(name.begin(), '_');
    return name;
}

void KilledStore::note_failure(int number) {
    if (failure_.empty()) {
        failure_ = dos::error_words(number);
        failure_number_ = number;
    }
}

std::string KilledStore::run_id() const { return run_fields_.empty() ? std::string() : run_fields_[0]; }

std::string KilledStore::run_dir() const {
    if (run_.held()) return run_.path();
    if (!state_ || !state_->held()) return "";
    return state_->path_of(killed_dir_name) + "/" + run_id();
}

bool KilledStore::ready() {
    if (!failure_.empty()) return false;
    if (run_.held()) return true;
    try {
        if (!state_ || !state_->held() || !dos::host::is_plain_name(run_id())) dos::raise_error(dos::err::path_not_found);
        const dos::HeldDirectory killed = state_->make_directory(killed_dir_name);
        // The directory is made, then locked as live; a prune of another run
        // that took it in between leaves no name behind, and it is made again.
        for (int attempt = 0;; ++attempt) {
            dos::HeldDirectory run = killed.make_directory(run_id());
            if (!run.try_lock()) dos::raise_error(dos::err::path_file_access_error);
            const auto named = killed.entry(run_id());
            const auto held = run.status();
            if (named && named->same_file(held)) {
                run_ = std::move(run);
                break;
            }
            if (attempt >= 3) dos::raise_error(dos::err::path_file_access_error);
        }
        index_ = run_.make_directory(index_dir_name);
        deleted_dir_ = run_.make_directory(deleted_dir_name);
        dos::append_to_file(run_, manifest_name, manifest_line("run", run_fields_), true);
        run_.sync();
        killed.sync();
        state_->sync();
    } catch (const dos::BasicError& e) {
        run_ = dos::HeldDirectory();
        note_failure(e.number);
        return false;
    }
    return true;
}

void KilledStore::append_manifest(const std::string& line) { dos::append_to_file(run_, manifest_name, line, true); }

namespace {
// The blocks in which killed bytes and index records reach their files:
// large enough that a write per block costs little, small enough to stay in
// the processor's caches.
constexpr std::size_t bytes_block = std::size_t(256) << 10;
constexpr std::size_t index_block = std::size_t(64) << 10;
}  // namespace

void KilledGroupWriter::Gathered::grow(std::size_t wanted) {
    if (wanted <= size) return;
    auto larger = std::make_unique_for_overwrite<char[]>(wanted);
    if (used > 0) std::memcpy(larger.get(), block.get(), used);
    block = std::move(larger);
    size = wanted;
}

KilledGroupWriter::KilledGroupWriter(KilledStore& store, const std::string& group_name, const std::string& group_dos,
                                     const std::string& group_host, bool line_mode)
    : store_(store), group_name_(group_name), group_dos_(group_dos), group_host_(group_host), line_mode_(line_mode) {
    // Opened as the scan begins, so that the bytes copied are those of the
    // file the scan reads.
    try {
        source_ = std::make_unique<dos::HeldFile>(group_host_);
    } catch (const dos::BasicError& e) {
        // The group file cannot be read a second time: this group's
        // failure, not the store's.
        own_failure_ = e.number;
    }
}

// The store is touched with the first killed unit: a group that kills
// nothing costs it nothing.
void KilledGroupWriter::begin() {
    begun_ = true;
    if (own_failure_ != 0 || !store_.ready()) return;
    try {
        // A group listed twice keeps each pass in a file of its own.
        store_file_ = store_name_of(group_name_);
        for (int n = 1; store_.run_.entry(store_file_); ++n)
            store_file_ = store_name_of(group_name_) + ".~" + std::to_string(n);
        data_file_.emplace(store_.run_, "." + store_file_ + ".new");
        index_file_.emplace(store_.index_, "." + store_file_ + ".new");
        store_.run_.remove_tree(data_file_->name());
        store_.index_.remove_tree(index_file_->name());
        const std::string group_record =
            manifest_line("group", {store_file_, group_dos_, group_host_, line_mode_ ? "line" : "message"});
        append_index(group_record);
        active_ = true;
    } catch (const dos::BasicError& e) {
        fail(e.number);
    }
}

KilledGroupWriter::~KilledGroupWriter() {
    if (!data_file_ || committed_) return;
    try {
        const std::string data = data_file_->name();
        const std::string index = index_file_->name();
        data_file_.reset();
        index_file_.reset();
        store_.run_.remove_tree(data);
        store_.index_.remove_tree(index);
    } catch (const dos::BasicError&) {
    }
}

void KilledGroupWriter::fail(int number) {
    store_.note_failure(number);
    active_ = false;
}

void KilledGroupWriter::add(const dos::ByteRange& unit, std::uint64_t number, KillListId list,
                            std::string_view list_file, int entry, std::string_view kill_text,
                            std::optional<std::string_view> line) {
    if (!begun_) begin();
    if (!active_) {
        ++dropped_;  // not kept: commit() refuses the group
        return;
    }
    const int which = list == KillListId::global ? 0 : 1;
    const auto& written = text_written_[which];
    const auto at = static_cast<std::size_t>(entry);
    if (at >= written.size() || !written[at]) add_text_record(which, list_file, entry, kill_text);
    const std::int64_t length = unit.end - unit.first;
    add_index_record(length, number, which, entry);
    if (count_ == 0) first_killed_ = unit.first;
    ++count_;
    const std::int64_t line_end = line ? length - static_cast<std::int64_t>(line->size()) : -1;
    // A killed line is kept from the line as read, unless it is long: then
    // its bytes are copied from the group file, so that no second copy of it
    // is held.
    if (line_end >= 0 && line_end <= 2 && length <= longest_held)
        add_bytes(*line, static_cast<std::size_t>(line_end));
    else
        add_range(unit);
}

// The record of a kill text, in front of the first record of a unit it took;
// the first of a list is preceded by the record that names the list's key.
void KilledGroupWriter::add_text_record(int list, std::string_view list_file, int entry, std::string_view kill_text) {
    auto& written = text_written_[list];
    const auto at = static_cast<std::size_t>(entry);
    if (written.size() <= at) written.resize(at + 1);
    written[at] = true;
    if (!list_named_[list]) {
        list_named_[list] = true;
        std::string record = "list";
        append_field(record, std::int64_t(list));
        append_field(record, list_file);
        record += '\n';
        append_index(record);
    }
    std::string record = "text";
    append_field(record, list_file);
    append_field(record, std::int64_t(entry));
    append_field(record, kill_text);
    record += '\n';
    append_index(record);
}

// The record of the group file as it stands just before it is replaced (the
// group stage has made sure that it is still the file it read), so that
// swundo can tell a group file the run never replaced. Without it (the file
// cannot be looked at) the store is as an older siftweed wrote it.
void KilledGroupWriter::add_original_record() {
    if (!active_) return;
    dos::host::Status st;
    try {
        st = source_->status();
    } catch (const dos::BasicError&) {
        return;
    }
    append_index(manifest_line("original", original_fields({static_cast<std::uint64_t>(st.device),
                                                             static_cast<std::uint64_t>(st.inode), st.size,
                                                             st.modified_ns, st.changed_ns, first_killed_})));
}

void KilledGroupWriter::append_index(std::string_view record) {
    if (index_.room() < record.size()) flush_index();
    index_.grow(std::max(index_block, record.size()));
    std::memcpy(index_.end(), record.data(), record.size());
    index_.used += record.size();
}

// The index record of one killed unit. It is written for every killed line,
// so it is short and formed in place in the index's block: "k", its length,
// how far its number is past the last unit's, its list's key and entry; its
// offset is where the unit before it ended.
void KilledGroupWriter::add_index_record(std::int64_t length, std::uint64_t number, int list, int entry) {
    const std::size_t longest = 1 + 3 * number_field_size + 2;
    if (index_.room() < longest) flush_index();
    index_.grow(std::max(index_block, longest));
    char* const first = index_.end();
    first[0] = 'k';
    char* p = put_number_field(first + 1, static_cast<std::uint64_t>(length));
    p = put_number_field(p, number - last_number_);  // numbers only grow; else counted round
    p[0] = '\t';
    p[1] = static_cast<char>('0' + list);
    p = put_number_field(p + 2, static_cast<std::uint64_t>(entry));
    *p++ = '\n';
    index_.used += static_cast<std::size_t>(p - first);
    last_number_ = number;
}

// The line's bytes and its line end ("\r\n" cut to `line_end` bytes).
void KilledGroupWriter::add_bytes(std::string_view line, std::size_t line_end) {
    if (!units_.empty()) flush_ranges();
    // Both bytes of a CR LF are written, and the ones not taken written over
    // by what follows.
    const std::size_t room = line.size() + 2;
    if (bytes_.room() < room) flush_bytes();
    bytes_.grow(std::max(bytes_block, room));  // the block is made with the first killed line
    char* const at = bytes_.end();
    std::memcpy(at, line.data(), line.size());
    std::memcpy(at + line.size(), "\r\n", 2);
    bytes_.used += line.size() + line_end;
}

void KilledGroupWriter::add_range(const dos::ByteRange& unit) {
    if (bytes_.used > 0) flush_bytes();
    units_.push_back(unit);
    if (units_.size() >= 4096) flush_ranges();
}

void KilledGroupWriter::flush_ranges() {
    if (!active_) return;
    try {
        source_->append_ranges_to(units_, *data_file_);
    } catch (const dos::BasicError& e) {
        fail(e.number);
    }
    units_.clear();
}

void KilledGroupWriter::flush_bytes() {
    if (!active_) return;
    try {
        data_file_->append(bytes_.text());
    } catch (const dos::BasicError& e) {
        fail(e.number);
    }
    bytes_.used = 0;
}

void KilledGroupWriter::flush_index() {
    if (!active_) return;
    try {
        index_file_->append(index_.text());
    } catch (const dos::BasicError& e) {
        fail(e.number);
    }
    index_.used = 0;
}

bool KilledGroupWriter::commit() {
    if (committed_) return true;
    if (dropped_ > 0) return false;
    if (count_ == 0) return true;
    if (!units_.empty()) flush_ranges();
    if (bytes_.used > 0) flush_bytes();
    add_original_record();
    if (index_.used > 0) flush_index();
    if (!active_) return false;
    try {
        data_file_->close_flushed();
        index_file_->close_flushed();
        store_.run_.rename(data_file_->name(), store_.run_, store_file_);
        store_.index_.rename(index_file_->name(), store_.index_, store_file_);
        store_.index_.sync();
        store_.run_.sync();
        store_.killed_ += count_;
        committed_ = true;
    } catch (const dos::BasicError& e) {
        fail(e.number);
        return false;
    }
    active_ = false;
    return true;
}

void KilledGroupWriter::withdraw() noexcept {
    if (!committed_) return;
    try {
        store_.index_.remove(store_file_);
        store_.run_.remove(store_file_);
        store_.index_.sync();
        store_.run_.sync();
    } catch (const dos::BasicError&) {
    }
    store_.killed_ -= count_;
    committed_ = false;
}

int KilledGroupWriter::failure_number() const {
    if (own_failure_ != 0) return own_failure_;
    return store_.failure_number() != 0 ? store_.failure_number() : dos::err::path_file_access_error;
}

std::string KilledStore::free_name(const std::string& wanted) const {
    std::string name = store_name_of(wanted);
    for (int n = 1; deleted_dir_.entry(name); ++n) name = store_name_of(wanted) + ".~" + std::to_string(n);
    return name;
}

std::string KilledStore::keep_before_delete(DeletedEntry entry, std::string& why_not) {
    why_not.clear();
    if (!ready()) return "";
    std::string name;
    try {
        name = free_name(entry.host_path.substr(entry.host_path.rfind('/') + 1));
        dos::keep_copy(entry.host_path, deleted_dir_, name);
        entry.store_file = std::string(deleted_dir_name) + "/" + name;
        append_manifest(manifest_line("deleted", deleted_fields(entry)));
        return entry.store_file;
    } catch (const dos::UnreadableFile& e) {
        why_not = "it cannot be read: " + dos::error_words(e.number);
        return "";
    } catch (const dos::ChangedFile&) {
        throw;  // the file's own matter: it stays, and the store goes on
    } catch (const dos::BasicError& e) {
        note_failure(e.number);
        if (!name.empty()) {
            try {
                deleted_dir_.remove(name);
            } catch (const dos::BasicError&) {
            }
        }
        return "";
    }
}

void KilledStore::deleted(const std::string&) { ++deleted_; }

void KilledStore::add_late_bytes(const std::string& store_file, int from_fd, std::int64_t offset) {
    const std::string prefix = std::string(deleted_dir_name) + "/";
    if (!store_file.starts_with(prefix)) return;
    const std::string name = store_file.substr(prefix.size());
    try {
        const dos::host::Status from = dos::host::open_status(from_fd);
        // A second name of the same file holds them already.
        const std::optional<dos::FileIdentity> kept = dos::identity_of(deleted_dir_, name);
        if (!kept || (kept->device == from.device && kept->inode == from.inode) || from.size <= offset) return;
        std::string late(static_cast<std::size_t>(from.size - offset), '\0');
        std::size_t got = 0;
        while (got < late.size()) {
            const std::size_t n = dos::host::read_some_at(from_fd, late.data() + got, late.size() - got,
                                                          offset + static_cast<std::int64_t>(got));
            if (n == 0) break;
            got += n;
        }
        late.resize(got);
        dos::append_to_file(deleted_dir_, name, late, true);
    } catch (const dos::BasicError& e) {
        note_failure(e.number);
    }
}

void KilledStore::not_deleted(const std::string& store_file) {
    const std::string prefix = std::string(deleted_dir_name) + "/";
    if (!store_file.starts_with(prefix)) return;
    try {
        append_manifest(manifest_line("undeleted", {store_file}));
        deleted_dir_.remove(store_file.substr(prefix.size()));
    } catch (const dos::BasicError& e) {
        note_failure(e.number);
    }
}

void KilledStore::prune(std::time_t cutoff) {
    if (!state_ || !state_->held()) return;
    dos::HeldDirectory killed;
    try {
        killed = state_->directory(killed_dir_name);
    } catch (const dos::BasicError&) {
        return;  // none yet, or no directory of the state's own
    }
    for (const std::string& id : dos::directory_names(killed)) {
        try {
            const std::optional<dos::host::Status> st = killed.entry(id);
            if (!st || st->modified >= cutoff || id == run_id()) continue;
            if (st->kind != dos::host::Kind::directory) {
                killed.remove(id);
                continue;
            }
            // A run still going holds its directory locked.
            const dos::HeldDirectory run = killed.directory(id);
            if (!run.try_lock()) continue;
            killed.remove_tree(id);
        } catch (const dos::BasicError&) {
        }
    }
}

}  // namespace siftweed
