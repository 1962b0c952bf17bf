/*
 * Starts programs with posix_spawn from an argument vector and waits for them. ChildProcess::start
 * builds a null-ended char* array, adds a chdir action when a folder is given, and records either
 * the pid or an error text; wait() reaps the child once. runCommandLine, openDocument and
 * requestRestart all go through runAndWait, which waits only when the start succeeded.
 */
#include "platform/process/process.h"

#include "platform/process/command_line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <utility>

extern char** environ;

namespace torv::platform {

namespace {

// An unset variable and one set to the empty string both give the fallback.
std::string variableOr(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? std::string(value) : std::string(fallback);
}

ProgramRun runAndWait(const std::vector<std::string>& argv, const std::filesystem::path& folder)
{
    ProgramRun run;
    ChildProcess child = ChildProcess::start(argv, folder);
    run.started = child.started();
    run.error = child.error();
    if (run.started) {
        run.exitCode = child.wait();
    }
    return run;
}

} // namespace

ChildProcess ChildProcess::start(const std::vector<std::string>& argv, const std::filesystem::path& folder)
{
    ChildProcess child;
    if (argv.empty() || argv.front().empty()) {
        child.error_ = "no program to start";
        return child;
    }
    // posix_spawn takes non-const char pointers, so the strings are copied to get writable buffers
    // that live through the spawn call.
    std::vector<std::string> copies = argv;
    std::vector<char*> pointers;
    for (std::string& arg : copies) {
        pointers.push_back(arg.data());
    }
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    }
    pid_t pid = -1;
    const std::string& program = argv.front();
    // A name holding "/" is run as a path, as in "./tool"; otherwise posix_spawnp searches PATH,
    // as for "xdg-open".
    int code = program.find('/') != std::string::npos
                   ? posix_spawn(&pid, program.c_str(), &actions, nullptr, pointers.data(), environ)
                   : posix_spawnp(&pid, program.c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number rather than setting errno, hence strerror(code).
    if (code != 0) {
        child.error_ = program + ": " + std::strerror(code);
        return child;
    }
    child.pid_ = pid;
    return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), error_(std::move(other.error_))
{}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    if (this != &other) {
        if (pid_ > 0) {
            ::waitpid(pid_, nullptr, WNOHANG);
        }
        pid_ = std::exchange(other.pid_, -1);
        error_ = std::move(other.error_);
    }
    return *this;
}

ChildProcess::~ChildProcess()
{
    if (pid_ > 0) {
        ::waitpid(pid_, nullptr, WNOHANG);
    }
}

int ChildProcess::wait()
{
    if (pid_ <= 0) {
        return -1;
    }
    int status = 0;
    pid_t done = -1;
    // A signal during the wait makes waitpid fail with EINTR; only that failure is retried.
    do {
        done = ::waitpid(pid_, &status, 0);
    } while (done < 0 && errno == EINTR);
    // Cleared even when waitpid failed, so a second wait() and the destructor do nothing.
    pid_ = -1;
    if (done < 0) {
        return -1;
    }
    if (WIFSIGNALED(status)) {
        // Example: a child killed by SIGTERM (15) gives 143.
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}

ProgramRun runCommandLine(std::string_view commandLine, const std::filesystem::path& folder)
{
    return runAndWait(splitCommandLine(commandLine), folder);
}

ProgramRun openDocument(const std::filesystem::path& document)
{
    return runAndWait({variableOr("ZEV_OPEN_COMMAND", "xdg-open"), document.string()}, {});
}

ProgramRun requestRestart()
{
    // Going through /bin/sh -c lets ZEV_REBOOT_COMMAND hold a whole command with arguments, unlike
    // ZEV_OPEN_COMMAND, which is one program.
    return runAndWait({"/bin/sh", "-c", variableOr("ZEV_REBOOT_COMMAND", "systemctl reboot")}, {});
}

} // namespace torv::platform
