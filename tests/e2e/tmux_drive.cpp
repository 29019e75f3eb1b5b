#include "tmux_drive.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>

namespace e2e {
namespace {

// Runs a program (searched for in PATH) without a shell, with `env` added to
// the environment.
CommandOutput run_command(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        // Inside a tmux session of the user's, tmux must not talk to it.
        ::unsetenv("TMUX");
        if (std::getenv("TERM") == nullptr) ::setenv("TERM", "xterm", 1);
        for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    CommandOutput result;
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) != 0;) {
        if (n > 0) result.text.append(buf, static_cast<std::size_t>(n));
        else if (errno != EINTR) break;
    }
    ::close(out[0]);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return result;
}

}  // namespace

void TmuxDrive::SetUp() {
    TempDrive::SetUp();
    if (HasFatalFailure()) return;
    if (run_command({"tmux", "-V"}, {}).status != 0) GTEST_SKIP() << "tmux is not installed; the real-terminal tests need it";
    // The server's socket lies in the drive's directory, so that it goes
    // with it; tmux leaves its sockets behind.
    socket_ = socket_prefix_ + root_.filename().string().substr(root_.filename().string().size() - 6);
    fs::create_directories(path(".tmux"));
    fs::create_directories(path(".bin"));
    fs::create_symlink(SIFTWEED_BIN, path(".bin/siftweed"));
    fs::create_symlink(LWSPLIT_BIN, path(".bin/lwsplit"));
}

void TmuxDrive::TearDown() {
    if (started_) tmux({"kill-server"});
    TempDrive::TearDown();
}

CommandOutput TmuxDrive::tmux(std::vector<std::string> args) const {
    args.insert(args.begin(), {"tmux", "-u", "-f", "/dev/null", "-L", socket_});
    return run_command(args, {{"TMUX_TMPDIR", path(".tmux").string()}});
}

}  // namespace e2e
