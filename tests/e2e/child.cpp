/*
 * Runs a program as a child process, with its keys read from a file and its output caught in a
 * screen file. The constructor forks and returns in the parent; wait_until and signal act on the
 * running child, and wait reaps it and reads the screen file back. They share pid_, which wait
 * sets to -1, so wait comes last, and the destructor kills only a child not yet waited for.
 */
#include "child.h"

#include "harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace e2e {

Child::Child(const Launch& launch) : screen_file_(launch.screen_file) {
    const std::string keys_file = launch.screen_file.string() + ".keys";
    // The temporary stream closes at the end of this statement, so the keys are complete on disk
    // before the child opens them.
    std::ofstream(keys_file, std::ios::binary) << launch.keys;
    pid_ = ::fork();
    if (pid_ != 0) return;
    const int in = ::open(keys_file.c_str(), O_RDONLY);
    const int out = ::open(launch.screen_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::setenv("DOS_DRIVE_C", launch.drive.c_str(), 1);
    ::setenv("SIFTWEED_STATE_DIR", state_dir_for(launch.drive).c_str(), 1);
    ::unsetenv("SIFTWEED_KEEP_DAYS");
    ::unsetenv("NO_COLOR");
    // Applied after the settings above, so a test can override any of them.
    for (const auto& [k, v] : launch.env) ::setenv(k.c_str(), v.c_str(), 1);
    if (::chdir(launch.cwd.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv{const_cast<char*>(launch.binary.c_str())};
    for (const auto& a : launch.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(launch.binary.c_str(), argv.data());
    ::_exit(127);
}

Child::~Child() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

bool Child::wait_until(const std::function<bool()>& condition) const {
    for (;;) {
        if (condition()) return true;
        // Zeroed because waitid also returns 0 while the child still runs; si_pid then stays 0 and
        // the loop goes on.
        siginfo_t info{};
        // Looks without reaping, so that wait() still gets the status.
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void Child::signal(int number) const { ::kill(pid_, number); }

Ended Child::wait() {
    Ended ended;
    int wstatus = 0;
    rusage usage{};
    ::wait4(pid_, &wstatus, 0, &usage);
    pid_ = -1;
    // A child ended by a signal gives 128 plus its number, as in a shell: SIGKILL, 9, gives 137.
    ended.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    ended.max_rss_kib = usage.ru_maxrss;
    std::ifstream dump(screen_file_, std::ios::binary);
    std::ostringstream s;
    s << dump.rdbuf();
    ended.screen = s.str();
    return ended;
}

}  // namespace e2e
