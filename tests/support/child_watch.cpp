/*
 * Helpers that let a test wait for a child process with a deadline, killing it when the deadline
 * passes, and read from /proc whether a process has a handler installed for a signal.
 */
#include "tests/support/child_watch.h"

#include <csignal>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>

namespace torv::test {

int waitWithLimit(platform::ChildProcess& child, std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        siginfo_t info{};
        // WNOWAIT only checks for an exit without reaping the child, so child.wait() still
        // collects the status itself. The check is repeated every 10 ms.
        if (::waitid(P_PID, static_cast<id_t>(child.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == child.pid()) {
            return child.wait();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(child.pid(), SIGKILL);
    static_cast<void>(child.wait());
    return -1;
}

bool catchesSignal(pid_t pid, int signal)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("SigCgt:")) {
            unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            // SigCgt is a hex mask where bit n-1 stands for signal n, e.g. SIGTERM (15) is bit 14.
            return (mask >> (signal - 1) & 1U) != 0;
        }
    }
    return false;
}

} // namespace torv::test
