// SIGWINCH while a progress line is shown: a thread of its own calls back
// on every change of the terminal's size (the signal handler only writes a
// byte to a pipe), so that the line is redrawn at the new width at once.
#pragma once

#include <functional>
#include <thread>

namespace torv::cli {

class TerminalResize {
public:
    // Installs the handler and starts the thread; without a pipe or a
    // thread nothing is watched (the line then fits the width it was first
    // drawn at).
    explicit TerminalResize(std::function<void()> onResize);
    ~TerminalResize(); // restores the default handling
    TerminalResize(const TerminalResize&) = delete;
    TerminalResize& operator=(const TerminalResize&) = delete;

private:
    void watch();

    std::function<void()> onResize_;
    int pipe_[2] = {-1, -1};
    std::thread thread_;
};

} // namespace torv::cli
