// The names of a numbered series of new files, "<stem>.<digits>", that one
// run makes one after another in one directory, never the same name twice
// (lwsplit's part files). A name takes an existing entry that differs from it
// only in letter case, as DosFileSystem::resolve_for_create has it, but the
// directory is resolved once and read once, and of its entries only those
// that could be a name of the series are kept: a new name is then known to be
// new without a look at the disk, and nothing is kept of the names made, so
// that a run of any number of files holds no more than the directory held of
// the series before it (lwsplit, 400 000 parts: 85 MB at its peak when each
// name made was kept for later lookups, 4.3 MB now).
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_fs.h"

namespace dos {

class NumberedNames {
public:
    NumberedNames(const DosFileSystem& fs, std::string stem);

    struct Target {
        std::string host_path;
        bool exists = false;  // an entry stood under it when last seen
    };
    // Where the file of this name goes. `dos_name` is the stem, ".", and the
    // number's digits, at least three (leading zeros only below 1000); any
    // other name is resolved by resolve_for_create. Raises as that does.
    Target find(std::string_view dos_name);
    // The process number for the hidden names of the new files, asked once.
    long process_id() const { return process_id_; }

private:
    // The number a series name (digits after the stem's ".") stands for;
    // nothing for digits that no number of the series is written as.
    static std::optional<std::int64_t> number_of(std::string_view digits);
    // Resolves the directory and reads what it holds of the series.
    void read_directory(std::string_view first_name, std::size_t digit_count);
    void note_entry(std::string_view name);

    const DosFileSystem& fs_;
    std::string stem_;
    long process_id_;
    bool read_ = false;
    bool unlisted_ = false;  // the directory cannot be read: every name is looked up alone
    std::string directory_;
    std::string leaf_prefix_;  // the last component up to the digits, as written
    std::vector<std::int64_t> exact_;  // numbers whose name stands as written, sorted
    // Numbers whose name stands only in other letter cases: those names, in
    // byte order.
    std::map<std::int64_t, std::set<std::string>> other_cases_;
};

}  // namespace dos
