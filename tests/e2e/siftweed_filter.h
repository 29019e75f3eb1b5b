// What the end-to-end tests of siftweed's group stage share: the status
// fields as they are read off the screen dump, and a drive on which
// siftweed runs with -LW (it ends after the group stage, so the last
// group's fields stay on the screen).
#pragma once
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace e2e {

using Lines = std::vector<std::string>;

// The status screen: a field is a run of cells of one row, compared with its
// trailing blanks removed.

struct Field {
    int row;
    int column;
    int width;
};
inline const Field name_field{5, 48, 32};
inline const Field size_field{7, 34, 46};
inline const Field position_field{9, 34, 46};
inline const Field retained_field{10, 34, 46};
inline const Field discarded_field{11, 34, 6};  // the sample field begins in column 40
inline const Field sample_field{11, 40, 40};
inline const Field cleaning_field{13, 13, 67};
inline const Field error_field{22, 1, 6};

// The left edge of the frame, where no error number was printed.
inline const std::string frame_block = "\u2588";

// One screen row split into its cells (one UTF-8 character each).
inline std::vector<std::string> cells_of(const std::string& row) {
    std::vector<std::string> cells;
    for (std::size_t i = 0; i < row.size();) {
        const auto lead = static_cast<unsigned char>(row[i]);
        const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        cells.push_back(row.substr(i, n));
        i += n;
    }
    return cells;
}

inline std::string field_text(const RunResult& result, const Field& f) {
    const auto cells = cells_of(result.row(f.row));
    std::string text;
    for (int c = f.column; c < f.column + f.width; ++c)
        text += static_cast<std::size_t>(c - 1) < cells.size() ? cells[static_cast<std::size_t>(c - 1)] : " ";
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

using Screen = std::vector<std::pair<Field, std::string>>;

inline void expect_fields(const RunResult& result, const Screen& expected) {
    for (const auto& [f, text] : expected)
        EXPECT_EQ(field_text(result, f), text) << "row " << f.row << ", column " << f.column << "; screen:\n"
                                               << result.screen;
}

// ---------------------------------------------------------------------------
// Files.

inline std::string repeat_lines(const std::string& prefix, int from, int to) {
    std::string out;
    for (int i = from; i <= to; ++i) out += prefix + std::to_string(i) + "\r\n";
    return out;
}

class SiftweedFilter : public TempDrive {
protected:
    Tree snapshot() const { return TempDrive::snapshot(/*files_only=*/true); }

    // The files the group stage makes for itself, wherever they are.
    void expect_no_work_files() const {
        for (const auto& entry : fs::recursive_directory_iterator(root_)) {
            if (!entry.is_regular_file()) continue;
            std::string name = entry.path().filename().string();
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_NE(name, "killwork.zzz") << entry.path();
            EXPECT_NE(name, "siftweed.tmp") << entry.path();
        }
    }

    RunResult run_lw(std::vector<std::string> options) const {
        options.insert(options.begin(), "-LW");
        return siftweed(options);
    }
};

// A table's case name, for the test's name.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

}  // namespace e2e
