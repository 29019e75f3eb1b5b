// The DOS file system on the host: the drive table (DOS_DRIVE_X), the current
// directory of each drive, case-insensitive resolution of names, wildcard
// listings, deletion and directory changes. The host calls behind them, and
// the errno map, are those of host_files.h.
#pragma once
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/host_files.h"

namespace dos {

struct DosName;

class DosFileSystem {
public:
    // `drive_roots`: host directory for each mapped drive letter ('A'..'Z').
    // `process_cwd`: the host working directory at start. Relative names
    // without drive letter start from it; it changes only through
    // change_directory, which moves the process along with it.
    DosFileSystem(std::map<char, std::string> drive_roots, std::string process_cwd);
    // The drive table from DOS_DRIVE_A..DOS_DRIVE_Z; C: is "/" unless set.
    static DosFileSystem from_environment();

    // Host path of an existing file or directory. Raises 53 when the last
    // component is missing (or holds a wildcard), 76 when a directory of the
    // name is missing, 71 for a drive that is not ready, 52 for an empty name.
    std::string resolve_existing(std::string_view dos_name) const;

    // Host path under which a file is created: an existing entry that matches
    // without regard to case is taken, else the last component as written.
    // Raises 76, 71, 52 as above, 75 for a name with a wildcard.
    std::string resolve_for_create(std::string_view dos_name) const;

    // The host path a name would have, for the words about a name whose
    // directory is not there: the directories that are there as found, the
    // rest as written. Raises 71 for a drive without a directory, 52 for "".
    std::string path_as_named(std::string_view dos_name) const;

    // Where a new file of this name goes, without a look at the last
    // component on the disk: the host directory that holds it and the last
    // component as written. Raises as resolve_for_create does.
    std::pair<std::string, std::string> directory_and_leaf(std::string_view dos_name) const;

    // Host paths of the ordinary files (no directories, no hidden names) that
    // match a name or pattern, in ascending byte order of their names. Missing
    // directory 76; no match gives an empty list.
    std::vector<std::string> matching_files(std::string_view dos_pattern) const;

    // Leaves a directory of the program's own (its state, kept away from the
    // DOS side) and everything below it out of every match and listing, also
    // when it lies in a directory that is listed or is reached through a
    // link; no name resolves into it (53 for a file or directory, 75 for a
    // file to create), so it is never a work directory or a group file. It
    // need not exist yet.
    void keep_out_of_listings(const std::string& host_path);

    // The host paths of entries left out of matches and listings because
    // their names hold a control character (CR, LF, any byte below 32),
    // which would break a listing's lines; each once, in byte order.
    const std::set<std::string>& names_left_out() const { return names_left_out_; }

    // Bare names (as on disk) of the entries, files and directories, that
    // match the pattern, hidden names left out, in ascending byte order; an
    // empty list when the directory does not exist.
    std::vector<std::string> listing(std::string_view dos_pattern) const;

    // Deletes one ordinary file given by host path. A file without write
    // permission is read-only (75).
    void delete_file(const std::string& host_path) const;
    // Raises what delete_file would raise before it unlinks: for a reader
    // that must know whether a deletion would take place, without it.
    void check_deletable(const std::string& host_path) const;
    // For a run that changes nothing but acts on what it would have done: a
    // file it would delete (checked as delete_file checks it) is missed by
    // every lookup, match and listing from now on, until a file it would
    // write stands under the name again (act_as_written).
    void act_as_deleted(const std::string& host_path);
    void act_as_written(const std::string& host_path);

    // Sets the current directory of the drive the path names (or of the
    // current drive). For C: the process's working directory follows. 76 when
    // the directory does not exist (also for ""), 75 when it may not be used.
    void change_directory(std::string_view dos_path);

    // Tells the lookups that the program puts a file under this host path
    // (a path resolve_for_create gave): a name of its directory that differs
    // from it only in letter case finds it from now on.
    void note_created(const std::string& host_path) const;

    // The current directory of the current drive followed by `file_name`,
    // resolved case-insensitively; 53 when no such file exists.
    std::string program_path(std::string_view file_name) const;

    char current_drive() const { return current_drive_; }
    // The host directory of every mapped drive, by its letter.
    std::map<char, std::string> drive_roots() const;
    // The current directory of a drive as a DOS path from its root ("\" or
    // "\NEWS\SUB"), or nullopt for a drive that is not mapped.
    std::optional<std::string> current_directory(char drive) const;

private:
    // True for a host path in a directory kept out of listings (the
    // directory itself or below it): as written, and, unless `as_written`,
    // also as its real path.
    bool kept_out(const std::string& path, bool as_written = false) const;
    // True for a file taken for deleted (act_as_deleted).
    bool acted_gone(const std::string& dir, std::string_view name) const;

    struct Drive {
        std::string root;              // host directory, no trailing "/" except "/"
        std::vector<std::string> cwd;  // host-named components below root
    };
    // A host directory reached while resolving: a root, the host-named
    // components below it, and the drive it belongs to (0 for the host's own
    // tree, when the working directory lies outside C:).
    struct Place;
    const Drive* drive(char letter) const;  // nullptr when not ready

    // Where the components of a name start; 71 for a drive that is not ready.
    Place start_of(const DosName& name) const;
    // Enters every directory component but the last one; returns that last
    // component ("" when the name ends in a directory, as "C:\" or "..").
    std::string walk_to_leaf(Place& at, const DosName& name) const;
    // The bare names of the ordinary files (or also of the directories) that
    // match the last component, in byte order, with the directory holding them.
    std::vector<std::string> matches(std::string_view dos_pattern, bool with_directories,
                                     std::string* directory) const;

    // The on-disk name of the entry of host directory `dir` that `wanted`
    // names: the exact name when it exists, else the first in byte order
    // that matches without regard to case.
    std::optional<std::string> find_entry(const std::string& dir, std::string_view wanted) const;

    // The names of a directory by their letters in one case, read once per
    // run and kept: a lookup that is not an exact hit would otherwise read
    // the whole directory, once per file opened. Only the program's own
    // creations are added (note_created); a name that has gone is noticed
    // when it is looked at and dropped.
    struct Listing {
        std::unordered_map<std::string, std::set<std::string>> by_folded_name;
    };
    mutable std::unordered_map<std::string, Listing> listings_;
    Listing& listing_of(const std::string& dir) const;

    std::map<char, Drive> drives_;
    char current_drive_ = 'C';
    std::string process_cwd_;
    std::vector<std::string> kept_out_;  // normal absolute host paths, and their real ones
    // Whether a path leads into a kept-out directory by its real path, found
    // once per run for each path and the file it leads to: asked for the
    // work directory at every name resolved in it, and the answer changes
    // only when the path comes to lead elsewhere (a link changed: then it
    // leads to another file, and is asked again) or when what it leads to
    // is moved.
    struct RealPathAnswer {
        dev_t device;
        ino_t inode;
        bool kept_out;
    };
    mutable std::unordered_map<std::string, RealPathAnswer> real_paths_kept_out_;
    std::set<std::string> acted_gone_;   // host paths of the files taken for deleted
    mutable std::set<std::string> names_left_out_;
    // True while the process's working directory is C:'s current directory;
    // else relative names start from process_cwd_ in the host's tree.
    bool cwd_in_c_ = false;
};

}  // namespace dos
