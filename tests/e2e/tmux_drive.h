// A drive on which the programs run in a real terminal: a tmux server of the
// test's own, and the programs by their own names in .bin, as an installed
// copy is called. A test is skipped where tmux is not installed.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace e2e {

// What a command wrote (standard output and standard error) and its status.
struct CommandOutput {
    int status = -1;
    std::string text;
};

class TmuxDrive : public TempDrive {
protected:
    // `socket_prefix` begins the name of the server's socket.
    explicit TmuxDrive(std::string socket_prefix) : socket_prefix_(std::move(socket_prefix)) {}

    void SetUp() override;
    void TearDown() override;

    // tmux with `args`, talking to the test's own server.
    CommandOutput tmux(std::vector<std::string> args) const;

    std::string socket_;
    bool started_ = false;  // a session was started: the server is killed at the end

private:
    std::string socket_prefix_;
};

}  // namespace e2e
