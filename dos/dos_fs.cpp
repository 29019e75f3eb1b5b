// The DOS file system on the host. A name is parsed into a DosName, then
// walked component by component from its starting place: a drive's root, a
// drive's current directory, or the process's working directory. Each
// component takes the entry that matches it exactly, else the first entry in
// byte order that matches without regard to case, so "MSGS.001", "msgs.001"
// and "Msgs.001" all open the same file, and the choice is the same on every
// run. ".." never climbs above the root it started from.
#include "dos/dos_fs.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "dos/dos_name.h"
#include "errors/error.h"
#include "host/host_files.h"
#include "dos/text.h"

namespace dos {

namespace {

std::string join(const std::string& root, const std::vector<std::string>& components) {
    std::string path = root;
    for (const auto& c : components) path = host::path_in(path, c);
    return path;
}

bool is_hidden(std::string_view name) { return !name.empty() && name[0] == '.'; }

bool holds_control_character(std::string_view name) {
    return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 32; });
}

// Absolute, lexically normal, no trailing "/" except for "/" itself.
std::string normal_host_path(const std::string& path, const std::string& cwd) {
    std::filesystem::path p(path);
    if (p.is_relative()) p = std::filesystem::path(cwd.empty() ? "/" : cwd) / p;
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s.empty() ? "/" : s;
}

// The components of `path` below `root`, when `path` lies inside it.
std::optional<std::vector<std::string>> components_below(const std::string& root,
                                                         const std::string& path) {
    std::string_view rest(path);
    if (root != "/") {
        if (rest.substr(0, root.size()) != root) return std::nullopt;
        rest.remove_prefix(root.size());
        if (!rest.empty() && rest[0] != '/') return std::nullopt;
    }
    std::vector<std::string> components;
    std::size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && rest[i] == '/') ++i;
        std::size_t start = i;
        while (i < rest.size() && rest[i] != '/') ++i;
        if (i > start) components.emplace_back(rest.substr(start, i - start));
    }
    return components;
}

using host::Kind;

bool is_link(const std::string& path) {
    const auto st = host::entry_status(path);
    return st && st->kind == host::Kind::link;
}

Kind kind_of(const std::string& path) {
    const auto st = host::target_status(path);
    return st ? st->kind : Kind::other;
}

// Where a path that leads nowhere would really lead: the real path of the
// part of it that is there, with the rest as written; nullopt when that
// cannot be told either.
std::optional<std::string> weakly_real_path(const std::string& path) {
    std::error_code ec;
    const std::string real = std::filesystem::weakly_canonical(path, ec).string();
    if (ec) return std::nullopt;
    return real;
}

// `name` with every letter in lower case: names equal without regard to
// case have the same folded name.
std::string folded_name(std::string_view name) {
    std::string out(name);
    for (char& c : out) c = lower_char(c);
    return out;
}

// The directory part and the name of a host path made by host::path_in().
std::pair<std::string, std::string> split_host_path(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

struct DosFileSystem::Place {
    std::string root;
    std::vector<std::string> components;
    char drive = 0;

    std::string path() const { return join(root, components); }

    // Steps into one directory component; 76 when there is no such directory.
    void enter(const DosFileSystem& fs, std::string_view component) {
        if (component == "..") {
            if (!components.empty()) components.pop_back();
            return;
        }
        if (has_wildcard(component)) raise_error(err::path_not_found);
        const std::string dir = path();
        std::optional<std::string> found = fs.find_entry(dir, component);
        // The host's reason goes with the error, for the words about it.
        if (!found) raise_host_error(err::path_not_found, ENOENT);
        if (kind_of(host::path_in(dir, *found)) != Kind::directory) raise_host_error(err::path_not_found, ENOTDIR);
        components.push_back(std::move(*found));
    }
};

std::optional<std::string> DosFileSystem::find_entry(const std::string& dir, std::string_view wanted) const {
    int e = 0;
    if (host::entry_status(host::path_in(dir, wanted), &e)) {
        if (!acted_gone(dir, wanted)) return std::string(wanted);
    } else {
        if (e == ENAMETOOLONG) return std::nullopt;
        if (e != ENOENT) raise_host_error(error_for_errno(e, true), e);
    }
    Listing& listing = listing_of(dir);
    const auto it = listing.by_folded_name.find(folded_name(wanted));
    if (it == listing.by_folded_name.end()) return std::nullopt;
    std::set<std::string>& names = it->second;
    // The first that is still there; the others before it have gone.
    for (auto name = names.begin(); name != names.end();) {
        if (host::entry_status(host::path_in(dir, *name), &e)) {
            if (!acted_gone(dir, *name)) return *name;
            ++name;
            continue;
        }
        if (e != ENOENT) raise_host_error(error_for_errno(e, true), e);
        name = names.erase(name);
    }
    if (names.empty()) listing.by_folded_name.erase(it);
    return std::nullopt;
}

bool DosFileSystem::acted_gone(const std::string& dir, std::string_view name) const {
    return !acted_gone_.empty() && acted_gone_.count(host::path_in(dir, name)) > 0;
}

void DosFileSystem::act_as_deleted(const std::string& host_path) {
    check_deletable(host_path);
    acted_gone_.insert(host_path);
}

void DosFileSystem::act_as_written(const std::string& host_path) { acted_gone_.erase(host_path); }

DosFileSystem::Listing& DosFileSystem::listing_of(const std::string& dir) const {
    auto [it, added] = listings_.try_emplace(dir);
    if (added) {
        try {
            for (auto& name : host::entry_names(dir)) {
                std::string key = folded_name(name);
                it->second.by_folded_name[std::move(key)].insert(std::move(name));
            }
        } catch (...) {
            listings_.erase(it);
            throw;
        }
    }
    return it->second;
}

void DosFileSystem::note_created(const std::string& host_path) const {
    auto [dir, name] = split_host_path(host_path);
    const auto it = listings_.find(dir);
    if (it == listings_.end()) return;  // read when first needed, with the new name
    std::string key = folded_name(name);
    it->second.by_folded_name[std::move(key)].insert(std::move(name));
}

DosFileSystem::DosFileSystem(std::map<char, std::string> drive_roots, std::string process_cwd)
    : process_cwd_(normal_host_path(process_cwd, "/")) {
    for (const auto& [letter, root] : drive_roots) {
        const char upper = upper_char(letter);
        if (upper < 'A' || upper > 'Z') continue;
        drives_[upper] = Drive{normal_host_path(root, process_cwd_), {}};
    }
    auto c = drives_.find('C');
    if (c == drives_.end()) return;
    // Compared as real paths, so that a drive root reached through a symbolic
    // link still holds the working directory that getcwd reports.
    if (auto below = components_below(host::real_path(c->second.root), host::real_path(process_cwd_))) {
        c->second.cwd = std::move(*below);
        cwd_in_c_ = true;
    }
}

DosFileSystem DosFileSystem::from_environment() {
    std::map<char, std::string> roots;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const std::string variable = std::string("DOS_DRIVE_") + letter;
        const char* value = std::getenv(variable.c_str());
        if (value && *value) roots[letter] = value;
    }
    roots.emplace('C', "/");
    return DosFileSystem(std::move(roots), host::working_directory());
}

const DosFileSystem::Drive* DosFileSystem::drive(char letter) const {
    auto it = drives_.find(upper_char(letter));
    return it == drives_.end() ? nullptr : &it->second;
}

DosFileSystem::Place DosFileSystem::start_of(const DosName& name) const {
    char letter = name.drive;
    if (!letter) {
        if (!cwd_in_c_) {
            auto below = components_below("/", process_cwd_);
            return Place{"/", std::move(*below), 0};
        }
        letter = current_drive_;
    }
    const Drive* d = drive(letter);
    if (!d || kind_of(d->root) != Kind::directory) raise_error(err::disk_not_ready);
    Place place{d->root, {}, letter};
    if (!name.from_root) place.components = d->cwd;
    return place;
}

std::string DosFileSystem::walk_to_leaf(Place& at, const DosName& name) const {
    const auto& parts = name.components;
    const bool ends_in_leaf = !parts.empty() && parts.back() != "..";
    const std::size_t directories = parts.size() - (ends_in_leaf ? 1 : 0);
    for (std::size_t i = 0; i < directories; ++i) at.enter(*this, parts[i]);
    return ends_in_leaf ? parts.back() : std::string();
}

std::string DosFileSystem::resolve_existing(std::string_view dos_name) const {
    const std::string_view text = trim(dos_name);
    if (text.empty()) raise_error(err::bad_file_name_or_number);
    const DosName name = DosName::parse(text, current_drive_);
    Place at = start_of(name);
    if (has_wildcard(text)) raise_error(err::file_not_found);
    const std::string leaf = walk_to_leaf(at, name);
    const std::string dir = at.path();
    if (kept_out(dir)) raise_error(err::path_not_found);
    if (leaf.empty()) return dir;
    std::optional<std::string> found = find_entry(dir, leaf);
    if (!found || kept_out(host::path_in(dir, *found), !is_link(host::path_in(dir, *found))))
        raise_host_error(err::file_not_found, ENOENT);
    return host::path_in(dir, *found);
}

std::string DosFileSystem::resolve_for_create(std::string_view dos_name) const {
    auto [dir, leaf] = directory_and_leaf(dos_name);
    const std::string path = host::path_in(dir, find_entry(dir, leaf).value_or(leaf));
    if (kept_out(path, !is_link(path))) raise_error(err::path_file_access_error);
    return path;
}

std::string DosFileSystem::path_as_named(std::string_view dos_name) const {
    const std::string_view text = trim(dos_name);
    if (text.empty()) raise_error(err::bad_file_name_or_number);
    const DosName name = DosName::parse(text, current_drive_);
    Place at = start_of(name);
    std::size_t found = 0;
    try {
        for (; found + 1 < name.components.size(); ++found) at.enter(*this, name.components[found]);
    } catch (const BasicError&) {
    }
    std::string path = at.path();
    for (std::size_t i = found; i < name.components.size(); ++i) path = host::path_in(path, name.components[i]);
    return path;
}

std::pair<std::string, std::string> DosFileSystem::directory_and_leaf(std::string_view dos_name) const {
    const std::string_view text = trim(dos_name);
    if (text.empty()) raise_error(err::bad_file_name_or_number);
    const DosName name = DosName::parse(text, current_drive_);
    Place at = start_of(name);
    if (has_wildcard(text)) raise_error(err::path_file_access_error);
    const std::string leaf = walk_to_leaf(at, name);
    // A name that ends in a directory ("C:\", "..") cannot become a file.
    if (leaf.empty()) raise_error(err::path_file_access_error);
    const std::string dir = at.path();
    if (kept_out(dir)) raise_error(err::path_file_access_error);
    return {dir, leaf};
}

std::vector<std::string> DosFileSystem::matches(std::string_view dos_pattern, bool with_directories,
                                                std::string* directory) const {
    const std::string_view text = trim(dos_pattern);
    if (text.empty()) raise_error(err::bad_file_name_or_number);
    const DosName name = DosName::parse(text, current_drive_);
    Place at = start_of(name);
    const std::string leaf = walk_to_leaf(at, name);
    const std::string dir = at.path();
    if (directory) *directory = dir;
    auto wanted = [&](Kind kind) {
        return kind == Kind::file || (with_directories && kind == Kind::directory);
    };
    std::vector<std::string> names;
    if (leaf.empty() || kept_out(dir)) return names;
    if (has_wildcard(leaf)) {
        for (auto& entry : host::read_directory(dir)) {
            if (!wildcard_match(leaf, entry.name) || !wanted(entry.kind) || acted_gone(dir, entry.name)) continue;
            // Only a directory or a link can lead into the kept-out directory.
            if (kept_out(host::path_in(dir, entry.name), entry.kind == Kind::file && !entry.link)) continue;
            if (holds_control_character(entry.name)) {
                names_left_out_.insert(host::path_in(dir, entry.name));
                continue;
            }
            names.push_back(std::move(entry.name));
        }
        return names;
    }
    std::optional<std::string> found = find_entry(dir, leaf);
    if (!found || is_hidden(*found)) return names;
    if (const std::string path = host::path_in(dir, *found); !wanted(kind_of(path)) || kept_out(path)) return names;
    if (holds_control_character(*found))
        names_left_out_.insert(host::path_in(dir, *found));
    else
        names.push_back(*found);
    return names;
}

void DosFileSystem::keep_out_of_listings(const std::string& host_path) {
    if (host_path.empty()) return;
    const std::string normal = normal_host_path(host_path, process_cwd_);
    kept_out_.push_back(normal);
    const std::optional<host::ResolvedPath> resolved = host::resolved_path(normal);
    const std::optional<std::string> real = resolved ? resolved->path : weakly_real_path(normal);
    if (real && *real != normal) kept_out_.push_back(*real);
    real_paths_kept_out_.clear();
}

bool DosFileSystem::kept_out(const std::string& path, bool as_written) const {
    if (kept_out_.empty()) return false;
    const auto inside = [&](const std::string& p) {
        for (const std::string& k : kept_out_)
            if (p == k || (p.size() > k.size() && p.starts_with(k) && (k == "/" || p[k.size()] == '/'))) return true;
        return false;
    };
    if (inside(normal_host_path(path, process_cwd_))) return true;
    if (as_written) return false;
    // A path asked before and leading to the same file has the same answer.
    if (const std::optional<host::Status> st = host::target_status(path)) {
        const auto known = real_paths_kept_out_.find(path);
        if (known != real_paths_kept_out_.end() && known->second.device == st->device &&
            known->second.inode == st->inode)
            return known->second.kept_out;
    }
    const std::optional<host::ResolvedPath> resolved = host::resolved_path(path);
    if (!resolved) {
        const std::optional<std::string> real = weakly_real_path(path);
        return real && inside(*real);
    }
    const bool kept = inside(resolved->path);
    real_paths_kept_out_[path] = {resolved->device, resolved->inode, kept};
    return kept;
}

std::vector<std::string> DosFileSystem::matching_files(std::string_view dos_pattern) const {
    std::string dir;
    std::vector<std::string> names = matches(dos_pattern, false, &dir);
    for (auto& n : names) n = host::path_in(dir, n);
    return names;
}

std::vector<std::string> DosFileSystem::listing(std::string_view dos_pattern) const {
    try {
        return matches(dos_pattern, true, nullptr);
    } catch (const BasicError& e) {
        // A directory that is not there lists nothing, as on a drive that
        // holds no such directory.
        if (e.number == err::path_not_found || e.number == err::disk_not_ready) return {};
        throw;
    }
}

void DosFileSystem::delete_file(const std::string& host_path) const {
    check_deletable(host_path);
    host::remove(host_path);
}

void DosFileSystem::check_deletable(const std::string& host_path) const {
    int e = 0;
    const std::optional<host::Status> st = host::entry_status(host_path, &e);
    if (!st) raise_error(error_for_errno(e));
    const std::size_t slash = host_path.find_last_of('/');
    const std::string_view base =
        std::string_view(host_path).substr(slash == std::string::npos ? 0 : slash + 1);
    // Hidden files are never deleted; to a deletion they do not exist.
    if (is_hidden(base)) raise_error(err::file_not_found);
    if (st->kind == Kind::directory) raise_error(err::path_file_access_error);
    // The owner's write permission is the read-only attribute. Checked here,
    // since unlink itself asks only about the directory (and root may do
    // anything).
    if (st->kind != Kind::link && !(st->mode & 0200)) raise_error(err::path_file_access_error);
}

void DosFileSystem::change_directory(std::string_view dos_path) {
    const std::string_view text = trim(dos_path);
    if (text.empty()) raise_error(err::path_not_found);
    const DosName name = DosName::parse(text, current_drive_);
    Place at = start_of(name);
    for (const auto& component : name.components) at.enter(*this, component);
    const std::string host = at.path();
    host::check_enterable(host);

    if (at.drive && at.drive != current_drive_) {
        drives_[at.drive].cwd = std::move(at.components);
        return;
    }
    host::change_working_directory(host);
    process_cwd_ = host;
    if (at.drive) {
        drives_[at.drive].cwd = std::move(at.components);
        cwd_in_c_ = true;
        return;
    }
    // Moved within the host's tree, outside C:; C: is entered once the
    // working directory lies inside its root.
    auto c = drives_.find(current_drive_);
    if (c == drives_.end()) return;
    if (auto below = components_below(c->second.root, host)) {
        c->second.cwd = std::move(*below);
        cwd_in_c_ = true;
    }
}

std::string DosFileSystem::program_path(std::string_view file_name) const {
    const Drive* d = drive(current_drive_);
    if (!d) raise_error(err::disk_not_ready);
    const std::string_view text = trim(file_name);
    if (text.empty() || has_wildcard(text)) raise_error(err::file_not_found);
    DosName name = DosName::parse(text, current_drive_);
    Place at{d->root, d->cwd, current_drive_};
    try {
        const std::string leaf = walk_to_leaf(at, name);
        const std::string dir = at.path();
        if (leaf.empty()) raise_error(err::file_not_found);
        std::optional<std::string> found = find_entry(dir, leaf);
        if (!found) raise_error(err::file_not_found);
        return host::path_in(dir, *found);
    } catch (const BasicError& e) {
        if (e.number == err::path_not_found) raise_error(err::file_not_found);
        throw;
    }
}

std::map<char, std::string> DosFileSystem::drive_roots() const {
    std::map<char, std::string> roots;
    for (const auto& [letter, d] : drives_) roots[letter] = d.root;
    return roots;
}

std::optional<std::string> DosFileSystem::current_directory(char letter) const {
    const Drive* d = drive(letter);
    if (!d) return std::nullopt;
    std::string path;
    for (const auto& c : d->cwd) path += "\\" + c;
    return path.empty() ? std::string("\\") : path;
}

}  // namespace dos
