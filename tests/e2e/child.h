// Programs started in the background, for what the harness's run() cannot
// show: a keyboard break sent while a program works, several runs at the
// same time, and the memory a run used.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace e2e {

struct Launch {
    std::string binary = {};
    std::vector<std::string> args = {};
    std::filesystem::path drive = {};             // DOS_DRIVE_C
    std::filesystem::path cwd = {};               // working directory (absolute)
    std::filesystem::path screen_file = {};       // standard output goes here
    std::string keys = {};                        // standard input
    std::map<std::string, std::string> env = {};  // extra environment
};

struct Ended {
    int status = -1;        // exit status, or 128 + the signal that ended it
    std::string screen;     // what it wrote to standard output
    long max_rss_kib = 0;   // its peak resident memory
};

class Child {
public:
    explicit Child(const Launch& launch);
    ~Child();                              // a child still running is killed
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    // Polls `condition` until it holds (true) or the child has ended (false).
    bool wait_until(const std::function<bool()>& condition) const;
    void signal(int number) const;
    Ended wait();

private:
    pid_t pid_ = -1;
    std::filesystem::path screen_file_;
};

}  // namespace e2e
