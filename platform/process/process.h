// Starting programs (posix_spawn with an argument vector) and waiting for
// them; opening a document; the restart command.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace torv::platform {

// A started child process. Owns the right to wait for it: wait() once; a
// child never waited for is reaped only if it has already ended when the
// object goes (it is not killed). Movable, not copyable; one thread at a time.
class ChildProcess {
public:
    // argv[0] is the program: a path when it holds "/", else looked up in
    // PATH. `folder`, when not empty, is the child's working folder.
    [[nodiscard]] static ChildProcess start(const std::vector<std::string>& argv,
                                            const std::filesystem::path& folder = {});
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    [[nodiscard]] bool started() const { return pid_ > 0; }
    [[nodiscard]] pid_t pid() const { return pid_; }
    // Why the start failed ("" when it did not).
    [[nodiscard]] const std::string& error() const { return error_; }
    // Waits for the end: the exit code, 128 + the signal number for a child
    // killed by a signal, -1 when it never started or was already waited for.
    [[nodiscard]] int wait();

private:
    ChildProcess() = default;
    pid_t pid_ = -1;
    std::string error_;
};

struct ProgramRun {
    bool started = false;
    int exitCode = -1; // as ChildProcess::wait
    std::string error; // why it did not start
};

// Splits `commandLine` by the Windows rules, starts it and waits for its end.
[[nodiscard]] ProgramRun runCommandLine(std::string_view commandLine,
                                        const std::filesystem::path& folder = {});

// Opens a document with the desktop's program for it: `xdg-open DOCUMENT`, or
// `$ZEV_OPEN_COMMAND DOCUMENT` when that is set (one program path or name).
// Waits for the opener; success is its exit code 0.
[[nodiscard]] ProgramRun openDocument(const std::filesystem::path& document);

// Restarts the machine: the shell command in $ZEV_REBOOT_COMMAND, default
// "systemctl reboot". Waits for the command; success is its exit code 0.
[[nodiscard]] ProgramRun requestRestart();

} // namespace torv::platform
