// What the end-to-end tests of what no run may do to a user's files share.
// The drive: the current directory HOME with the group list, kill list,
// histories, "siftweed.rbo" and "kill.chn"; the work directory NEWS with the
// group files; LW with the reader; and OUTSIDE with a file that no run has
// any business with.
#pragma once
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "child.h"
#include "group_files.h"
#include "harness.h"

namespace e2e {

inline const std::string victim_text = "the victim's own text\r\n";
// A group file of six messages, three of them killed.
inline const GroupText small_group = message_group(6, 3, 20, 2);

// The environment of a traced run: a sanitizer's leak check cannot work
// under a tracer and is left out.
inline std::map<std::string, std::string> traced_env(const fs::path& root) {
    return {{"SIFTWEED_STATE_DIR", (root / ".state").string()}, {"ASAN_OPTIONS", "detect_leaks=0"}};
}

// Appends bytes to a file as a mail delivery would, with or without its lock.
inline void append_to(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::app) << bytes;
}

class ReliableDrive : public TempDrive {
protected:
    void SetUp() override {
        TempDrive::SetUp();
        for (const char* dir : {"HOME", "NEWS", "LW", "OUTSIDE"}) fs::create_directories(path(dir));
        write("OUTSIDE/victim", victim_text);
        write("HOME/siftweed.dat", crlf({std::string(kill_text)}));
        write("HOME/siftweed.rbo", crlf({"C:\\LW"}));
        write("HOME/kill.chn", crlf({"chain one", "chain two"}));
        write("LW/READER.EXE", "#!/bin/sh\nexit 0\n");
        fs::permissions(path("LW/READER.EXE"), fs::perms::owner_exec, fs::perm_options::add);
    }

    RunResult run_siftweed(const std::vector<std::string>& args, const std::string& keys = "x") const {
        RunOptions options;
        options.cwd = "HOME";
        options.keys = keys;
        options.env["SIFTWEED_STATE_DIR"] = path(".state").string();
        return siftweed(args, options);
    }

    // Names below the root that begin with "." (the program's new files
    // under their hidden names), the harness's own left aside.
    std::vector<std::string> hidden_files_left() const {
        std::vector<std::string> left;
        for (auto it = fs::recursive_directory_iterator(root_); it != fs::recursive_directory_iterator(); ++it) {
            const std::string name = it->path().filename().string();
            if (name == ".state") {
                it.disable_recursion_pending();
                continue;
            }
            if (name.front() == '.') left.push_back(fs::relative(it->path(), root_).string());
        }
        return left;
    }

    // Every file of the drive but the program's own state and the screen
    // files of the children started.
    Tree drive_files() const {
        Tree tree = snapshot();
        for (auto it = tree.begin(); it != tree.end();) {
            const std::string& name = it->first;
            const bool own = name.rfind(".state", 0) == 0 || name.rfind("screen", 0) == 0 ||
                             name.rfind("strace.log", 0) == 0;
            it = own ? tree.erase(it) : std::next(it);
        }
        return tree;
    }

    // A small group file with both histories, for the kill-list cases: after
    // a run whose lists could not be read, both histories are as they were
    // and nothing is killed.
    struct GroupWithHistories {
        GroupText text = message_group(6, 3, 20, 2);
        std::string global_history = history_record(std::string(kill_text), 500, "01-02-1999");
        std::string group_history = history_record("group text", 7, "03-04-2005");
    };
    GroupWithHistories lay_out_group_with_histories() const {
        const GroupWithHistories g;
        write("HOME/siftweed.grp", crlf({"small.dlu"}));
        write("HOME/siftweed.khf", g.global_history);
        write("HOME/small.khf", g.group_history);
        write("NEWS/small.dlu", g.text.before);
        return g;
    }
    void expect_histories_kept_and_nothing_killed(const GroupWithHistories& g) const {
        EXPECT_EQ(read("HOME/siftweed.khf"), g.global_history);
        EXPECT_EQ(read("HOME/small.khf"), g.group_history);
        EXPECT_EQ(without_empty_lines(read("NEWS/small.dlu")), without_empty_lines(g.text.before))
            << "nothing is killed";
        expect_nothing_outside_changed_and_nothing_left();
    }
    // Runs siftweed, stopped at its first `call`, appends a message to
    // `group` meanwhile (a writer that does not lock), and lets it end.
    Ended append_while_stopped_at(const std::string& call, const std::string& group,
                                  const std::map<std::string, std::string>& env = {}) const;

    void expect_nothing_outside_changed_and_nothing_left() const {
        EXPECT_EQ(read("OUTSIDE/victim"), victim_text);
        EXPECT_EQ(names("OUTSIDE"), std::vector<std::string>{"victim"});
        EXPECT_FALSE(fs::exists(fs::symlink_status(path("NEWS/killwork.zzz"))));
        EXPECT_FALSE(fs::exists(fs::symlink_status(path("NEWS/siftweed.tmp"))));
        EXPECT_EQ(hidden_files_left(), std::vector<std::string>{});
    }
};

}  // namespace e2e
