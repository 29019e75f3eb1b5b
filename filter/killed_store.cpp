/*
 * Saves what a run kills or deletes into a run directory, so that each killed unit can be found
 * again by offset and length. A KilledGroupWriter gathers one group's units and index lines,
 * appends them to pending files whose names begin with a dot, and gives them their final names in
 * commit(). KilledStore makes the directory on first use, keeps the manifest, and takes copies of
 * files before they are deleted. Errors are caught and noted in the store, where the first one
 * makes ready() refuse all later work.
 */
#include "filter/killed_store.h"

#include <array>
#include <charconv>
#include <cstring>

#include "conventions/error.h"

namespace siftweed {

// Different group names can come out alike ("a/b" and "a:b" both give "a_b"), so callers must
// still look for a free name. The underscore before a leading dot also keeps final names apart
// from the pending ones, which start with a dot.
std::string store_name_of(const std::string& group_name) {
    std::string name = group_name;
    for (char& c : name)
        if (c == '/' || c == '\\' || c == ':') c = '_';
    // Never hidden, and never one of the run directory's own names.
    if (name.empty() || name[0] == '.' || name == deleted_dir_name || name == index_dir_name || name == manifest_name)
        name.insert(name.begin(), '_');
    return name;
}

// Only the first failure is kept. The text is never empty, since the error number is part of it,
// so failure_ doubles as the flag that ready() tests.
void KilledStore::note_failure(int number) {
    if (failure_.empty()) failure_ = std::string(conv::error_message(number)) + " (error " + std::to_string(number) + ")";
}

bool KilledStore::ready() {
    if (!failure_.empty()) return false;
    if (created_) return true;
    try {
        conv::make_private_directories(run_dir_ + "/" + std::string(deleted_dir_name));
        conv::append_to_file(run_dir_ + "/" + std::string(manifest_name), manifest_line("run", run_fields_));
        // Set last, so that a directory without its "run" line does not count as created.
        created_ = true;
    } catch (const conv::BasicError& e) {
        note_failure(e.number);
    }
    return created_;
}

void KilledStore::append_manifest(const std::string& line) {
    conv::append_to_file(run_dir_ + "/" + std::string(manifest_name), line);
}

KilledGroupWriter::KilledGroupWriter(KilledStore& store, const std::string& group_name, const std::string& group_dos,
                                     const std::string& group_host, bool line_mode)
    : store_(store), group_host_(group_host) {
    // pending_data_ is still empty here, which tells the destructor that there is nothing to
    // remove.
    if (!store_.ready()) return;
    try {
        // A group listed twice keeps each pass in a file of its own.
        store_file_ = store_name_of(group_name);
        // Tries "name", "name.~1", "name.~2" and so on. Only committed files are seen, so an
        // earlier pass over the same group must be committed before the next writer is made.
        for (int n = 1; conv::path_exists(store_.run_dir_ + "/" + store_file_); ++n)
            store_file_ = store_name_of(group_name) + ".~" + std::to_string(n);
        conv::make_private_directories(store_.run_dir_ + "/" + std::string(index_dir_name));
        pending_data_ = store_.run_dir_ + "/." + store_file_ + ".new";
        pending_index_ = store_.run_dir_ + "/" + std::string(index_dir_name) + "/." + store_file_ + ".new";
        // The flushes append, so bytes left in a pending file would shift every offset recorded in
        // the index.
        conv::remove_tree(pending_data_);
        conv::remove_tree(pending_index_);
        source_ = std::make_unique<conv::HeldFile>(group_host_);
        index_lines_ = manifest_line("group", {store_file_, group_dos, group_host_, line_mode ? "line" : "message"});
        active_ = true;
    } catch (const conv::BasicError& e) {
        fail(e.number);
    }
}

// Drops whatever was not committed; after a commit the pending names have already been renamed
// away. An exception must not leave a destructor, hence the empty handler.
KilledGroupWriter::~KilledGroupWriter() {
    if (pending_data_.empty()) return;
    try {
        conv::remove_tree(pending_data_);
        conv::remove_tree(pending_index_);
    } catch (const conv::BasicError&) {
    }
}

void KilledGroupWriter::fail(int number) {
    store_.note_failure(number);
    active_ = false;
}

namespace {
constexpr std::int64_t long_unit = std::int64_t(1) << 20;

// The index record of one killed unit: "killed", its offset and length in
// the store file, its number, then its list's field and entry. It is written
// for every killed line, so it is formed in one buffer rather than by a
// growing string, field by field.
void append_killed_record(std::string& out, std::array<std::int64_t, 3> numbers, std::string_view list_field,
                          int entry) {
    // Room for "killed" and three numbers, each a tab and at most 20 characters (the lowest 64-bit
    // value with its sign): 6 + 3 * 21 = 69 of 71 bytes.
    char buffer[8 + 3 * 21];
    char* p = buffer;
    const auto put_number = [&](std::int64_t value, char* end) {
        *p++ = '\t';
        p = std::to_chars(p, end, value).ptr;
    };
    std::memcpy(p, "killed", 6);
    p += 6;
    for (const std::int64_t n : numbers) put_number(n, buffer + sizeof buffer);
    out.append(buffer, static_cast<std::size_t>(p - buffer));
    out.append(list_field);
    p = buffer;
    put_number(entry, buffer + sizeof buffer);
    *p++ = '\n';
    out.append(buffer, static_cast<std::size_t>(p - buffer));
}
}  // namespace

void KilledGroupWriter::add(const conv::ByteRange& unit, std::uint64_t number, KillListId list,
                            std::string_view list_file, int entry, std::string_view kill_text,
                            std::optional<std::string_view> line) {
    if (!active_) return;
    const std::int64_t length = unit.end - unit.first;
    // The kill text is written once per writer, ahead of the first record that refers to it; later
    // records carry only the list and entry.
    auto& written = text_written_[list == KillListId::global ? 0 : 1];
    const auto at = static_cast<std::size_t>(entry);
    if (written.size() <= at) written.resize(at + 1);
    if (!written[at]) {
        written[at] = true;
        index_lines_ += "text";
        append_field(index_lines_, list_file);
        append_field(index_lines_, std::int64_t(entry));
        append_field(index_lines_, kill_text);
        index_lines_ += '\n';
    }
    // Formed once per list and reused, so list_file must stay the same for a given list during the
    // writer's life.
    std::string& list_field = list_field_[list == KillListId::global ? 0 : 1];
    if (list_field.empty()) append_field(list_field, list_file);
    append_killed_record(index_lines_, {offset_, length, static_cast<std::int64_t>(number)}, list_field, entry);
    // The record above took the offset before this step: units of 42 and 30 bytes are recorded at
    // 0 and 42.
    offset_ += length;
    ++count_;
    // The size of the line's ending: a unit of 42 bytes with a line of 40 gives 2, and CR LF is
    // put back. Without a line, -1 sends the unit to the copied ranges.
    const std::int64_t line_end = line ? length - static_cast<std::int64_t>(line->size()) : -1;
    // A killed line is kept from the line as read, unless it is long: then
    // its bytes are copied from the group file, so that no second copy of it
    // is held.
    if (line_end >= 0 && line_end <= 2 && length <= long_unit) {
        // Ranges and bytes go to the same file, so the kind already waiting is written out first;
        // otherwise the data would not follow the recorded offsets. Hence at most one of the two
        // buffers is filled at a time.
        if (!units_.empty()) flush_ranges();
        bytes_.append(*line);
        bytes_.append("\r\n", static_cast<std::size_t>(line_end));
        if (bytes_.size() >= (1u << 20)) flush();
    } else {
        if (!bytes_.empty()) flush_bytes();
        units_.push_back(unit);
        if (units_.size() >= 4096) flush();
    }
}

void KilledGroupWriter::flush_ranges() {
    if (!active_) return;
    try {
        source_->append_ranges_to(units_, pending_data_);
    } catch (const conv::BasicError& e) {
        fail(e.number);
    }
    units_.clear();
}

void KilledGroupWriter::flush_bytes() {
    if (!active_) return;
    try {
        conv::append_to_file(pending_data_, bytes_);
    } catch (const conv::BasicError& e) {
        fail(e.number);
    }
    bytes_.clear();
}

void KilledGroupWriter::flush() {
    if (!active_) return;
    if (!units_.empty()) flush_ranges();
    if (!bytes_.empty()) flush_bytes();
    try {
        // active_ is tested again because a failed data flush clears it, and the index must not
        // describe units that were not written.
        if (active_ && !index_lines_.empty()) conv::append_to_file(pending_index_, index_lines_);
    } catch (const conv::BasicError& e) {
        fail(e.number);
    }
    index_lines_.clear();
}

void KilledGroupWriter::commit() {
    flush();
    // With nothing killed, the pending index holds just its "group" line and is left for the
    // destructor to remove.
    if (!active_ || count_ == 0) return;
    try {
        const std::string data = store_.run_dir_ + "/" + store_file_;
        // Data first: if this rename fails, the index does not get its final name either, and the
        // units are not counted.
        conv::rename_file(pending_data_, data);
        conv::rename_file(pending_index_, store_.run_dir_ + "/" + std::string(index_dir_name) + "/" + store_file_);
        store_.killed_ += count_;
    } catch (const conv::BasicError& e) {
        fail(e.number);
    }
    active_ = false;
}

std::string KilledStore::free_name(const std::string& wanted) const {
    const std::string base = std::string(deleted_dir_name) + "/" + store_name_of(wanted);
    std::string name = base;
    for (int n = 1; conv::path_exists(run_dir_ + "/" + name); ++n) name = base + ".~" + std::to_string(n);
    return name;
}

// Returns the copy's name relative to the run directory, as not_deleted() expects it, or "" when
// no copy was kept.
std::string KilledStore::keep_before_delete(const std::string& host_path) {
    if (!ready()) return "";
    try {
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is taken as
        // the name.
        const std::string name = free_name(host_path.substr(host_path.rfind('/') + 1));
        conv::keep_copy(host_path, run_dir_ + "/" + name);
        return name;
    } catch (const conv::BasicError& e) {
        note_failure(e.number);
        return "";
    }
}

void KilledStore::deleted(DeletedEntry entry) {
    try {
        append_manifest(manifest_line("deleted", deleted_fields(entry)));
        ++deleted_;
    } catch (const conv::BasicError& e) {
        note_failure(e.number);
    }
}

void KilledStore::not_deleted(const std::string& store_file) {
    try {
        conv::remove_tree(run_dir_ + "/" + store_file);
    } catch (const conv::BasicError&) {
    }
}

void KilledStore::prune(const std::string& killed_dir, std::time_t cutoff) {
    for (const std::string& id : conv::directory_names(killed_dir)) {
        const std::string dir = killed_dir + "/" + id;
        // Each directory has its own try, so one that cannot be removed does not stop the others.
        try {
            if (conv::modified_time(dir) < cutoff) conv::remove_tree(dir);
        } catch (const conv::BasicError&) {
        }
    }
}

}  // namespace siftweed
