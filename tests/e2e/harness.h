// End-to-end harness: a unique temporary directory as drive C:, the real
// binaries run in it with keys on standard input, and their screen dump,
// exit status and files compared.
#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace e2e {

namespace fs = std::filesystem;

// A drive's contents: relative path -> bytes, or `dir_marker` for a directory.
using Tree = std::map<std::string, std::string>;
inline const std::string dir_marker = "<directory>";

// Today's date text, month-day-year, from the local date.
std::string today_date_text();
// One history record: the key line, then the count in the number form with
// blanks up to column 15, where the date stands.
std::string history_record(const std::string& key, int count, const std::string& date);

// UTF-8 of code points (the screen dump's encoding).
std::string utf8(char32_t c);
std::string utf8(std::u32string_view text);
// Code points of UTF-8 text (a dump row or a captured terminal pane).
std::u32string decode_utf8(std::string_view text);
// The rows of a screen dump (or of any text of lines), without line feeds.
std::vector<std::string> dump_rows(const std::string& dump);

// The state directory used for runs on a drive: beside its root.
inline fs::path state_dir_for(const fs::path& drive) { return drive.string() + ".state"; }

struct RunResult {
    int status = -1;
    std::string screen;  // the screen dump written to standard output
    std::string errors;  // what was written to standard error
    std::vector<std::string> rows() const;  // screen rows 1..25 ("" beyond the dump)
    std::string row(int n) const;           // one row (1-based)
};

struct RunOptions {
    std::string keys;                        // standard input
    std::string cwd;                         // relative to the drive root; "" is the root
    std::map<std::string, std::string> env;  // extra environment
};

class TempDrive : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    fs::path path(const std::string& relative) const { return root_ / relative; }
    // The programs' state directory (SIFTWEED_STATE_DIR), beside the drive
    // and removed with it.
    fs::path state_dir() const { return state_dir_for(root_); }
    void write(const std::string& relative, const std::string& bytes) const;
    std::string read(const std::string& relative) const;
    bool exists(const std::string& relative) const;
    // Lays out a tree of files and directories below the root.
    void make(const Tree& tree) const;
    // Every file (and, unless `files_only`, directory) below the root; the
    // harness's own hidden files are never there after a run.
    Tree snapshot(bool files_only = false) const;
    // Names in a directory (relative to the root), sorted.
    std::vector<std::string> names(const std::string& dir = "") const;

    // Runs a program with the drive root as DOS_DRIVE_C and as working
    // directory (or `options.cwd` below it).
    RunResult run(const std::string& binary, const std::vector<std::string>& args,
                  const RunOptions& options = {}) const;
    RunResult siftweed(const std::vector<std::string>& args, const RunOptions& options = {}) const {
        return run(SIFTWEED_BIN, args, options);
    }
    RunResult lwsplit(const std::vector<std::string>& args, const RunOptions& options = {}) const {
        return run(LWSPLIT_BIN, args, options);
    }
    RunResult swreport(const std::vector<std::string>& args, const RunOptions& options = {}) const {
        return run(SWREPORT_BIN, args, options);
    }
    RunResult swundo(const std::vector<std::string>& args, const RunOptions& options = {}) const {
        return run(SWUNDO_BIN, args, options);
    }

    fs::path root_;
};

// The file a program is still writing under a hidden name beside
// `final_path` (a new output takes its name only once complete); an empty
// path while there is none.
fs::path being_written(const fs::path& final_path);

// Lines joined with CR LF, each followed by it.
std::string crlf(const std::vector<std::string>& lines);

// Whether strace is installed, for the tests that stop a run at a system
// call or make one fail.
bool have_strace();

}  // namespace e2e
