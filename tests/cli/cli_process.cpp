/*
 * Runs a program as a child process and captures its output. runProgram connects standard output,
 * and standard error unless stderrFd is given, to close-on-exec pipes and reads standard input
 * from /dev/null. The child's environment is the parent's, minus unsetEnv and every name in
 * setEnv, plus setEnv. drain polls the pipes until both reach end-of-file or the deadline passes,
 * and can send signals once standard output holds given text. runProgram then kills the child on
 * time-out, reaps it, and fills in status and signal. The remaining helpers split output into
 * lines and read flat JSON lines by scanning text.
 */
#include "tests/cli/cli_process.h"

#include <fstream>
#include <functional>
#include <thread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace torv::cli_test {

namespace {

using Clock = std::chrono::steady_clock;

// Matches "NAME=" as a prefix, so unsetting HOME drops "HOME=/x" but keeps "HOMEDIR=/y".
std::vector<std::string> childEnvironment(const std::vector<std::string>& unset)
{
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
        bool drop = false;
        for (const std::string& name : unset) {
            drop = drop || text.compare(0, name.size() + 1, name + "=") == 0;
        }
        if (!drop) {
            env.push_back(text);
        }
    }
    return env;
}

// The pointers point into `texts`, so that vector must outlive the result and stay unchanged; the
// trailing null ends the list as posix_spawn requires.
std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> result;
    for (std::string& text : texts) {
        result.push_back(text.data());
    }
    result.push_back(nullptr);
    return result;
}

// True while `signal` is pending for the process (its /proc status masks).
bool signalPending(pid_t pid, int signal)
{
    // Once the process is gone the file does not open and the loop returns false.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
            // Both prefixes are 7 characters. The mask is hex, with signal n at bit n-1: a pending
            // SIGINT shows as 0x2.
            unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            if ((mask >> (signal - 1)) & 1u) {
                return true;
            }
        }
    }
    return false;
}

// Checks every millisecond for up to 5 s; a signal <= 0 means there is nothing to wait for.
void waitUntilDelivered(pid_t pid, int signal)
{
    if (signal <= 0) {
        return;
    }
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (signalPending(pid, signal) && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Reads both pipes until both are closed or the deadline passes; sends
// the interrupt signals once the output holds `interruptWhen`.
bool drain(int outFd, int errFd, CliRun& run, Clock::time_point deadline, pid_t pid,
           const std::string& interruptWhen, const std::vector<int>& signals,
           const std::function<void()>& beforeInterrupt)
{
    // An empty trigger counts as already interrupted, so no signals are sent.
    bool interrupted = interruptWhen.empty();
    std::vector<pollfd> fds;
    fds.push_back({outFd, POLLIN, 0});
    // errFd is -1 when standard error goes to the caller's descriptor and is not captured.
    if (errFd >= 0) {
        fds.push_back({errFd, POLLIN, 0});
    }
    size_t open = fds.size();
    while (open > 0) {
        // The time left is recomputed on each pass and used as the poll timeout in milliseconds.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return false;
        }
        int ready = ::poll(fds.data(), fds.size(), static_cast<int>(left));
        if (ready < 0 && errno != EINTR) {
            return false;
        }
        for (pollfd& fd : fds) {
            if (fd.fd < 0 || fd.revents == 0) {
                continue;
            }
            char buffer[4096];
            // Hang-up also sets revents, so this read then returns 0 and closes the entry.
            ssize_t n = ::read(fd.fd, buffer, sizeof buffer);
            if (n > 0) {
                (fd.fd == outFd ? run.out : run.err).append(buffer, static_cast<size_t>(n));
                // Only standard output is searched. The whole text gathered so far is searched, so
                // a match split across reads is still found. The trigger fires once.
                if (!interrupted && run.out.find(interruptWhen) != std::string::npos) {
                    if (beforeInterrupt) {
                        beforeInterrupt();
                    }
                    for (int signal : signals) {
                        // Standard signals are not queued: one still pending
                        // would swallow the next of its kind.
                        waitUntilDelivered(pid, signal);
                        ::kill(pid, signal);
                    }
                    // Reading resumes only after the last signal has been delivered or 5 s pass.
                    waitUntilDelivered(pid, signals.empty() ? 0 : signals.back());
                    interrupted = true;
                }
            } else if (n == 0 || errno != EINTR) {
                // poll ignores negative descriptors, so a closed pipe is no longer watched.
                fd.fd = -1;
                --open;
            }
        }
    }
    return true;
}

} // namespace

std::string cliPath()
{
    // TORV_CLI_PATH is a macro supplied at build time.
    return TORV_CLI_PATH;
}

std::string setprivPath()
{
    // Returns the first executable candidate, or "" when neither exists.
    for (const char* path : {"/usr/bin/setpriv", "/bin/setpriv"}) {
        if (::access(path, X_OK) == 0) {
            return path;
        }
    }
    return {};
}

CliRun runCli(const std::vector<std::string>& arguments, const CliRunOptions& options)
{
    return runProgram(cliPath(), arguments, options);
}

CliRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                  const CliRunOptions& options)
{
    CliRun run;
    int outPipe[2];
    int errPipe[2] = {-1, -1};
    // On failure the child is not run and status stays -1.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || (options.stderrFd < 0 && ::pipe2(errPipe, O_CLOEXEC) != 0)) {
        run.err = "pipe failed";
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    // The duplicated descriptors survive exec; the O_CLOEXEC originals close in the child.
    posix_spawn_file_actions_adddup2(&actions, options.stderrFd >= 0 ? options.stderrFd : errPipe[1],
                                     STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<std::string> argv{program};
    // Applies only when the effective user is root; otherwise the program runs directly. An empty
    // setpriv path makes the spawn fail.
    if (options.asNobody && ::geteuid() == 0) {
        argv = {setprivPath(), "--reuid=65534", "--regid=65534", "--clear-groups", program};
    }
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Each setEnv name is removed from the inherited environment, so "XDG_CONFIG_HOME=/t" replaces
    // the inherited value instead of adding a duplicate.
    std::vector<std::string> replaced = options.unsetEnv;
    for (const std::string& setting : options.setEnv) {
        replaced.push_back(setting.substr(0, setting.find('=')));
    }
    std::vector<std::string> env = childEnvironment(replaced);
    env.insert(env.end(), options.setEnv.begin(), options.setEnv.end());
    std::vector<char*> argvPointers = pointers(argv);
    std::vector<char*> envPointers = pointers(env);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so `program` must be a path.
    int spawned =
        ::posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, argvPointers.data(), envPointers.data());
    // The parent's write ends are closed next, so the read ends reach end-of-file when the child
    // exits; otherwise drain would wait until the deadline.
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    if (errPipe[1] >= 0) {
        ::close(errPipe[1]);
    }
    if (spawned != 0) {
        ::close(outPipe[0]);
        if (errPipe[0] >= 0) {
            ::close(errPipe[0]);
        }
        run.err = std::string("spawn failed: ") + std::strerror(spawned);
        return run;
    }
    // The deadline is fixed once here and covers all reading.
    bool finished = drain(outPipe[0], errPipe[0], run, Clock::now() + options.timeout, pid,
                          options.interruptWhen, options.interruptSignals, options.beforeInterrupt);
    ::close(outPipe[0]);
    if (errPipe[0] >= 0) {
        ::close(errPipe[0]);
    }
    // The child is still reaped below after SIGKILL.
    if (!finished) {
        ::kill(pid, SIGKILL);
        run.err += "\n(torv-cli killed after the time-out)";
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Status is -1 after a time-out or a death by signal; signal is set only when the child
    // finished within the time-out.
    run.status = finished && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = finished && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return run;
}

// No empty entry follows a final newline: "a\n\nb\n" gives {"a", "", "b"}, and "" gives none.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> CliRun::outLines() const
{
    return splitLines(out);
}
std::vector<std::string> CliRun::errLines() const
{
    return splitLines(err);
}

bool containsLine(const std::vector<std::string>& lines, const std::string& line)
{
    for (const std::string& candidate : lines) {
        if (candidate == line) {
            return true;
        }
    }
    return false;
}

std::string lineStartingWith(const std::vector<std::string>& lines, const std::string& prefix)
{
    for (const std::string& line : lines) {
        // An empty prefix matches the first line.
        if (line.compare(0, prefix.size(), prefix) == 0) {
            return line;
        }
    }
    return {};
}

std::string jsonField(const std::string& object, const std::string& key)
{
    // Finds the first "key": anywhere in the text, nested values and string contents included;
    // spaces around the colon are not allowed.
    std::string pattern = "\"" + key + "\":";
    size_t pos = object.find(pattern);
    if (pos == std::string::npos) {
        return {};
    }
    pos += pattern.size();
    if (pos < object.size() && object[pos] == '"') {
        std::string value;
        for (++pos; pos < object.size() && object[pos] != '"'; ++pos) {
            // A backslash keeps the next character as it is, so \n becomes n.
            if (object[pos] == '\\' && pos + 1 < object.size()) {
                ++pos;
            }
            value += object[pos];
        }
        return value;
    }
    // A bare value runs to the next comma, brace or bracket: {"n":12,"x":1} gives "12".
    size_t end = object.find_first_of(",}]", pos);
    return object.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
}

bool isJsonObjectLine(const std::string& line)
{
    // Checks structure only: strings must close and hold no raw control characters, and one
    // counter tracks braces and brackets together.
    if (line.size() < 2 || line.front() != '{' || line.back() != '}') {
        return false;
    }
    // Quotes must pair up outside escapes, and braces balance outside strings.
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (inString) {
            if (c == '\\') {
                // Skips the escaped character, so \" does not end the string.
                ++i;
            } else if (c == '"') {
                inString = false;
            } else if (static_cast<unsigned char>(c) < 0x20) {
                return false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth < 0) {
                return false;
            }
        }
    }
    return depth == 0 && !inString;
}

} // namespace torv::cli_test
