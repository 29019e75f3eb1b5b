#include "filter/killed_store.h"

#include "conventions/error.h"

namespace siftweed {

std::string store_name_of(const std::string& group_name) {
    std::string name = group_name;
    for (char& c : name)
        if (c == '/' || c == '\\' || c == ':') c = '_';
    // Never hidden, and never one of the run directory's own names.
    if (name.empty() || name[0] == '.' || name == deleted_dir_name || name == index_dir_name || name == manifest_name)
        name.insert(name.begin(), '_');
    return name;
}

void KilledStore::note_failure(int number) {
    if (failure_.empty()) failure_ = std::string(conv::error_message(number)) + " (error " + std::to_string(number) + ")";
}

bool KilledStore::ready() {
    if (!failure_.empty()) return false;
    if (created_) return true;
    try {
        conv::make_private_directories(run_dir_ + "/" + std::string(deleted_dir_name));
        conv::append_to_file(run_dir_ + "/" + std::string(manifest_name), manifest_line("run", run_fields_));
        created_ = true;
    } catch (const conv::BasicError& e) {
        note_failure(e.number);
    }
    return created_;
}

void KilledStore::append_manifest(const std::string& line) {
    conv::append_to_file(run_dir_ + "/" + std::string(manifest_name), line);
}

KilledGroupWriter::KilledGroupWriter(KilledStore& store, const std::string& group_name, std::string group_dos,
                                     std::string group_host)
    : store_(store), group_dos_(std::move(group_dos)), group_host_(std::move(group_host)) {
    if (!store_.ready()) return;
    try {
        // A group listed twice keeps each pass in a file of its own.
        store_file_ = store_name_of(group_name);
        for (int n = 1; conv::path_exists(store_.run_dir_ + "/" + store_file_); ++n)
            store_file_ = store_name_of(group_name) + ".~" + std::to_string(n);
        conv::make_private_directories(store_.run_dir_ + "/" + std::string(index_dir_name));
        pending_data_ = store_.run_dir_ + "/." + store_file_ + ".new";
        pending_index_ = store_.run_dir_ + "/" + std::string(index_dir_name) + "/." + store_file_ + ".new";
        conv::remove_tree(pending_data_);
        conv::remove_tree(pending_index_);
        source_ = std::make_unique<conv::HeldFile>(group_host_);
        active_ = true;
    } catch (const conv::BasicError& e) {
        fail(e.number);
    }
}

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

void KilledGroupWriter::add(const conv::ByteRange& unit, KilledEntry entry) {
    if (!active_) return;
    entry.store_file = store_file_;
    entry.offset = offset_;
    entry.length = unit.end - unit.first;
    entry.group_dos = group_dos_;
    entry.group_host = group_host_;
    offset_ += entry.length;
    index_lines_ += manifest_line("killed", killed_fields(entry));
    units_.push_back(unit);
    ++count_;
    if (units_.size() >= 1024) flush();
}

void KilledGroupWriter::flush() {
    if (!active_ || units_.empty()) return;
    try {
        source_->append_ranges_to(units_, pending_data_);
        conv::append_to_file(pending_index_, index_lines_);
    } catch (const conv::BasicError& e) {
        fail(e.number);
    }
    units_.clear();
    index_lines_.clear();
}

void KilledGroupWriter::commit() {
    flush();
    if (!active_ || count_ == 0) return;
    try {
        const std::string data = store_.run_dir_ + "/" + store_file_;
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

std::string KilledStore::keep_before_delete(const std::string& host_path) {
    if (!ready()) return "";
    try {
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
        try {
            if (conv::modified_time(dir) < cutoff) conv::remove_tree(dir);
        } catch (const conv::BasicError&) {
        }
    }
}

}  // namespace siftweed
