// The crash harness: a news directory whose every message, udr line and
// deletable file carries a tag of its own is run through siftweed (or
// swundo restore) under strace, with a fault injected at the N-th call of one
// file-changing system call: the program killed there (SIGKILL), or the call
// failing (ENOSPC, EIO). After each point every tag must still be somewhere
// a user can get it back from: in a file of the work directory or in a
// visible file of the killed store. Then the program runs again without a
// fault, and the same must hold; after swundo restore no tag may stand twice
// in the work directory.
//
// With --program restore siftweed is killed at each point (SIGKILL only),
// and then `swundo restore last` runs: every tag must then stand exactly
// once in the work directory (nothing lost, nothing put back a second time
// beside a group file the run never replaced), and a second restore must
// leave the work directory byte for byte as the first left it.
//
//   crash_harness SIFTWEED SWUNDO [--every K] [--shard I/N] [--program siftweed|swundo|restore]
//
// --every K tries every K-th point of each call (1: all of them); --shard
// I/N only the I-th (0-based) of every N points of those, so that N
// harnesses share the points. Prints one
// line per lost or doubled tag and a summary; exits 1 when any was found,
// 77 when strace is missing.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The calls a fault is injected at: every one that changes a file, a name
// or a directory, and the opens that create.
const std::vector<std::string> faulted_calls = {"openat", "write",  "pwrite64", "rename",     "renameat2",
                                                "unlink", "unlinkat", "fsync",  "fdatasync", "ftruncate",
                                                "linkat", "mkdir",  "mkdirat", "fchmod"};

struct Fault {
    std::string call;
    int when = 0;
    std::string how;  // "signal=KILL", "error=ENOSPC", "error=EIO"
};

struct Settings {
    std::string siftweed;
    std::string swundo;
    std::string program = "siftweed";
    int every = 1;
    int shard = 0;
    int shards = 1;
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void spit(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// Runs argv with the drive's environment, in `cwd`, standard input from
// /dev/null and both outputs to `log`; returns the exit status (128 + the
// signal when a signal ended it).
int run(const std::vector<std::string>& argv, const fs::path& cwd, const fs::path& drive, const fs::path& state,
        const fs::path& log) {
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        if (kv.rfind("DOS_DRIVE_", 0) == 0 || kv.rfind("SIFTWEED_", 0) == 0 || kv.rfind("ASAN_OPTIONS=", 0) == 0)
            continue;
        env_text.push_back(kv);
    }
    env_text.push_back("DOS_DRIVE_C=" + drive.string());
    env_text.push_back("SIFTWEED_STATE_DIR=" + state.string());
    // The leak check of a sanitizer build cannot run under strace.
    env_text.push_back("ASAN_OPTIONS=detect_leaks=0");
    std::vector<char*> envp, args;
    for (auto& kv : env_text) envp.push_back(kv.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_copy = argv;
    for (auto& a : argv_copy) args.push_back(a.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        std::cerr << "cannot start " << argv[0] << "\n";
        std::exit(2);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

// ---------------------------------------------------------------------------
// The tagged news directory.

std::string message(const std::string& tag, bool killed) {
    return "From: someone@example.org\r\nSubject: a message\r\n\r\nbody of " + tag + "\r\n" +
           (killed ? "this one says KILLME\r\n" : "a line that stays\r\n") + ".\r\n";
}

struct Layout {
    std::set<std::string> tags;

    void make(const fs::path& news) {
        tags.clear();
        fs::create_directories(news);
        std::string alpha, beta, tiny, mail;
        for (int i = 0; i < 6; ++i) alpha += message(tag("alpha", i), i % 2 == 0);
        for (int i = 0; i < 4; ++i) beta += message(tag("beta", i), true);
        tiny = message(tag("tiny", 0), true);
        for (int i = 0; i < 8; ++i)
            mail += "mail line " + tag("mail", i) + (i % 3 == 0 ? " KILLME" : "") + "\r\n";
        spit(news / "alpha.dlu", alpha + "\x1A" + "tail " + tag("tail", 0) + "\r\n");
        spit(news / "beta.dlu", beta);
        spit(news / "tiny.dlu", tiny);
        spit(news / "mail.udr", mail);
        spit(news / "zero.dlu", "");
        spit(news / "old.bak", "an unwanted group " + tag("bak", 0) + "\r\n");
        spit(news / "kill-.grp", "*.bak\r\n\r\n");
        spit(news / "siftweed.grp", "alpha.dlu\r\nbeta.dlu\r\ntiny.dlu\r\nmail.udr\r\nzero.dlu\r\n");
        spit(news / "siftweed.dat", "KILLME\r\n");
    }

    std::string tag(const std::string& group, int i) {
        std::string t = "TAG-" + group + "-" + std::to_string(i) + "-END";
        tags.insert(t);
        return t;
    }
};

// Files the program writes and a next run truncates or replaces: what they
// hold is no place a unit may survive in.
bool scratch_name(const std::string& name) {
    return name == "killwork.zzz" || name == "siftweed.tmp" || name.empty() || name[0] == '.';
}

bool visible_store_file(const fs::path& relative) {
    for (const auto& part : relative) {
        const std::string p = part.string();
        if (p.empty() || p[0] == '.') return false;
        if (p == "index" || p == "manifest") return false;  // records about units, not the units
    }
    return true;
}

// How often each tag stands in the work directory, and whether it stands in
// a visible file of the store.
struct Census {
    std::map<std::string, int> in_work;
    std::set<std::string> in_store;
};

void count_tags(const std::string& bytes, const std::set<std::string>& tags, std::map<std::string, int>& out) {
    for (std::size_t at = bytes.find("TAG-"); at != std::string::npos; at = bytes.find("TAG-", at + 1)) {
        const std::size_t end = bytes.find("-END", at);
        if (end == std::string::npos) break;
        const std::string t = bytes.substr(at, end + 4 - at);
        if (tags.count(t)) ++out[t];
    }
}

Census take_census(const fs::path& news, const fs::path& state, const std::set<std::string>& tags) {
    Census c;
    for (const auto& entry : fs::directory_iterator(news))
        if (entry.is_regular_file() && !scratch_name(entry.path().filename().string()))
            count_tags(slurp(entry.path()), tags, c.in_work);
    const fs::path killed = state / "killed";
    std::error_code ec;
    if (fs::is_directory(killed, ec))
        for (auto it = fs::recursive_directory_iterator(killed, ec); it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (ec) break;
            if (!it->is_regular_file() || it->is_symlink()) continue;
            if (!visible_store_file(fs::relative(it->path(), killed))) continue;
            std::map<std::string, int> found;
            count_tags(slurp(it->path()), tags, found);
            for (const auto& [t, n] : found) c.in_store.insert(t);
        }
    return c;
}

// The tags that are nowhere (and, when `once`, those standing twice in the
// work directory), each as a line of text.
std::vector<std::string> problems(const Census& c, const std::set<std::string>& tags, bool once) {
    std::vector<std::string> out;
    for (const auto& t : tags) {
        const auto it = c.in_work.find(t);
        const int n = it == c.in_work.end() ? 0 : it->second;
        if (n == 0 && !c.in_store.count(t)) out.push_back("lost " + t);
        if (once && n > 1) out.push_back("doubled " + t);
    }
    return out;
}

// ---------------------------------------------------------------------------

class Harness {
public:
    explicit Harness(Settings s) : s_(std::move(s)) {
        char pattern[] = "/tmp/crash-harness-XXXXXX";
        root_ = mkdtemp(pattern);
    }
    ~Harness() {
        std::error_code ec;
        if (!std::getenv("CRASH_HARNESS_KEEP")) fs::remove_all(root_, ec);
    }

    int run_all() {
        const auto counts = count_calls();
        int points = 0, bad = 0, units = 0, seen = 0;
        for (const auto& [call, n] : counts)
            for (int when = 1; when <= n; when += s_.every)
                for (const char* how : {"signal=KILL", "error=ENOSPC", "error=EIO"}) {
                    if (s_.program == "restore" && std::string(how) != "signal=KILL") continue;
                    if (seen++ % s_.shards != s_.shard) continue;
                    ++points;
                    const auto found = try_point({call, when, how});
                    if (!found.empty()) ++bad;
                    units += static_cast<int>(found.size());
                    for (const auto& line : found)
                        std::cout << call << ":" << how << ":when=" << when << ": " << line << "\n";
                }
        std::cout << s_.program << ": " << points << " fault points tried; " << units
                  << " units lost or doubled, at " << bad << " of them\n";
        return bad == 0 ? 0 : 1;
    }

private:
    fs::path drive() const { return root_ / "drive"; }
    fs::path news() const { return drive() / "NEWS"; }
    fs::path state() const { return root_ / "state"; }
    fs::path log() const { return root_ / "log"; }

    // A fresh directory; for swundo, after a clean siftweed run that it
    // then puts back.
    void lay_out() {
        std::error_code ec;
        fs::remove_all(drive(), ec);
        fs::remove_all(state(), ec);
        layout_.make(news());
        if (s_.program == "swundo") run({s_.siftweed, "-LW"}, news(), drive(), state(), log());
    }

    std::vector<std::string> program_argv() const {
        if (s_.program != "swundo") return {s_.siftweed, "-LW"};
        return {s_.swundo, "restore", run_id()};
    }

    std::string run_id() const {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(state() / "killed", ec))
            if (entry.is_directory()) return entry.path().filename().string();
        return "none";
    }

    std::map<std::string, int> count_calls() {
        lay_out();
        const fs::path trace = root_ / "trace";
        std::string list;
        for (const auto& c : faulted_calls) list += (list.empty() ? "" : ",") + c;
        std::vector<std::string> argv = {"/usr/bin/strace", "-f", "-qq", "-o", trace.string(), "-e", "trace=" + list};
        for (const auto& a : program_argv()) argv.push_back(a);
        run(argv, news(), drive(), state(), log());
        std::map<std::string, int> counts;
        std::istringstream lines(slurp(trace));
        for (std::string line; std::getline(lines, line);) {
            if (line.find("resumed>") != std::string::npos) continue;
            for (const auto& c : faulted_calls) {
                const auto at = line.find(c + "(");
                if (at != std::string::npos && (at == 0 || line[at - 1] == ' ')) {
                    ++counts[c];
                    break;
                }
            }
        }
        return counts;
    }

    std::vector<std::string> try_point(const Fault& f) {
        lay_out();
        std::vector<std::string> argv = {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null",
                                         "-e", "inject=" + f.call + ":" + f.how + ":when=" + std::to_string(f.when)};
        for (const auto& a : program_argv()) argv.push_back(a);
        run(argv, news(), drive(), state(), log());
        if (s_.program == "restore") return restored_once();
        const bool once = s_.program == "swundo";
        auto found = problems(take_census(news(), state(), layout_.tags), layout_.tags, once);
        if (!found.empty()) return found;
        run(program_argv(), news(), drive(), state(), log());
        found = problems(take_census(news(), state(), layout_.tags), layout_.tags, once);
        for (auto& line : found) line += " (after the run that followed)";
        return found;
    }

    // The files of the work directory a user sees, by name, with their bytes.
    std::map<std::string, std::string> work_files() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(news()))
            if (entry.is_regular_file() && !scratch_name(entry.path().filename().string()))
                files[entry.path().filename().string()] = slurp(entry.path());
        return files;
    }

    // After a stopped siftweed run: a restore of the last run brings every
    // tag back to the work directory exactly once, and a second restore
    // changes nothing there.
    std::vector<std::string> restored_once() {
        const std::vector<std::string> restore = {s_.swundo, "restore", "last"};
        run(restore, news(), drive(), state(), log());
        std::vector<std::string> found;
        const Census c = take_census(news(), state(), layout_.tags);
        for (const auto& t : layout_.tags) {
            const auto it = c.in_work.find(t);
            const int n = it == c.in_work.end() ? 0 : it->second;
            if (n == 0) found.push_back("lost " + t + " (after swundo restore)");
            if (n > 1) found.push_back("doubled " + t + " (after swundo restore)");
        }
        const auto before = work_files();
        run(restore, news(), drive(), state(), log());
        const auto after = work_files();
        for (const auto& [name, bytes] : after) {
            const auto it = before.find(name);
            if (it == before.end()) found.push_back("a second restore made " + name);
            else if (it->second != bytes) found.push_back("a second restore changed " + name);
        }
        for (const auto& [name, bytes] : before)
            if (!after.count(name)) found.push_back("a second restore took away " + name);
        return found;
    }

    Settings s_;
    fs::path root_;
    Layout layout_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: crash_harness SIFTWEED SWUNDO [--every K] [--shard I/N] [--program siftweed|swundo|restore]\n";
        return 2;
    }
    if (access("/usr/bin/strace", X_OK) != 0) {
        std::cout << "strace is not installed; the crash harness is skipped\n";
        return 77;
    }
    Settings s{argv[1], argv[2]};
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--every") s.every = std::max(1, std::atoi(argv[i + 1]));
        else if (flag == "--shard") {
            const std::string v = argv[i + 1];
            const auto slash = v.find('/');
            s.shards = slash == std::string::npos ? 1 : std::max(1, std::atoi(v.c_str() + slash + 1));
            s.shard = std::atoi(v.c_str()) % s.shards;
        }
        else if (flag == "--program") {
            s.program = argv[i + 1];
            if (s.program != "siftweed" && s.program != "swundo" && s.program != "restore") {
                std::cerr << "crash_harness: unknown program " << s.program << "\n";
                return 2;
            }
        }
        else {
            std::cerr << "crash_harness: unknown option " << flag << "\n";
            return 2;
        }
    }
    return Harness(s).run_all();
}
