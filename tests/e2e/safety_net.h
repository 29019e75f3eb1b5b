// What the end-to-end tests of the run log, the killed store and swundo
// share: a copy of the bundled example news directory ("news" on drive C:,
// where the run starts), with the state directory beside the drive, and
// readers of the log and the store.
#pragma once
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace e2e {

using Lines = std::vector<std::string>;

// A killed record of a group's index in the store.
struct KilledRecord {
    std::string store_file;
    std::size_t offset;
    std::size_t length;
    std::string mode;
    int number;
    std::string kill_text;
};

inline std::vector<std::string> split(const std::string& line, char by) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, by)) parts.push_back(part);
    return parts;
}

// The units of a group file's text: messages up to a line that begins with
// "." (or single lines in line mode), each with its CR LF line ends.
inline Lines units_of(const std::string& text, bool line_mode) {
    Lines units;
    std::string unit;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t end = text.find("\r\n", pos);
        end = end == std::string::npos ? text.size() : end + 2;
        const std::string line = text.substr(pos, end - pos);
        pos = end;
        unit += line;
        if (line_mode || line[0] == '.') units.push_back(std::exchange(unit, {}));
    }
    if (!unit.empty()) units.push_back(unit);
    return units;
}

// The lines of the log that tell an event, without their time and run id.
inline Lines events_of(const std::string& log, const std::string& kind) {
    Lines events;
    for (const std::string& line : dump_rows(log)) {
        const std::size_t at = line.find(' ', line.find(' ') + 1);
        if (at != std::string::npos && line.compare(at + 1, kind.size(), kind) == 0) events.push_back(line.substr(at + 1));
    }
    return events;
}

class SafetyNet : public TempDrive {
protected:
    void SetUp() override {
        TempDrive::SetUp();
        fs::copy(EXAMPLE_NEWS_DIR, path("news"), fs::copy_options::recursive);
        original_ = snapshot(true);
    }

    RunResult run_example(const std::map<std::string, std::string>& env = {}) const {
        RunOptions options;
        options.cwd = "news";
        options.env = env;
        return siftweed({"-LW"}, options);
    }
    RunResult undo(const Lines& args) const {
        RunOptions options;
        options.cwd = "news";
        return swundo(args, options);
    }

    std::string log() const {
        std::ifstream in(state_dir() / "siftweed.log", std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The one kept run's id.
    std::string run_id() const {
        std::vector<std::string> ids;
        for (const auto& e : fs::directory_iterator(state_dir() / "killed")) ids.push_back(e.path().filename());
        EXPECT_EQ(ids.size(), 1u);
        return ids.empty() ? "" : ids[0];
    }
    fs::path run_dir() const { return state_dir() / "killed" / run_id(); }
    std::string stored(const std::string& name) const {
        std::ifstream in(run_dir() / name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<KilledRecord> killed_of(const std::string& group) const {
        std::vector<KilledRecord> records;
        std::istringstream in(stored("index/" + group));
        std::string store_file, mode;
        std::map<std::string, std::string> texts;  // "list file #entry" -> kill text
        std::map<std::string, std::string> lists;  // key -> list file
        for (std::string line; std::getline(in, line);) {
            const auto f = split(line, '\t');
            if (f.size() >= 5 && f[0] == "group") {
                store_file = f[1];
                mode = f[4];
            } else if (f.size() >= 3 && f[0] == "list") {
                lists[f[1]] = f[2];
            } else if (f.size() >= 4 && f[0] == "text") {
                texts[f[1] + " #" + f[2]] = f[3];
            } else if (f.size() >= 5 && f[0] == "k") {
                // The unit follows the one before; its number is counted on from that one's.
                const std::size_t offset = records.empty() ? 0 : records.back().offset + records.back().length;
                const int number = (records.empty() ? 0 : records.back().number) + std::stoi(f[2]);
                records.push_back({store_file, offset, std::stoul(f[1]), mode, number, texts[lists[f[3]] + " #" + f[4]]});
            }
        }
        return records;
    }

    Tree original_;
};

}  // namespace e2e
