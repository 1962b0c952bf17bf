// Runs the built torv-cli as a child process and captures what it prints.
#pragma once

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

namespace torv::cli_test {

struct CliRun {
    int status = -1; // exit status; -1 when it did not exit normally
    int signal = 0;  // the signal that ended it, if one did
    std::string out;
    std::string err;
    [[nodiscard]] std::vector<std::string> outLines() const;
    [[nodiscard]] std::vector<std::string> errLines() const;
};

struct CliRunOptions {
    std::chrono::seconds timeout{120}; // the child is killed after this
    int stderrFd = -1;                 // when >= 0: the child's standard error (a pty), not captured
    std::vector<std::string> unsetEnv; // variables removed from the child's environment
    std::vector<std::string> setEnv;   // "NAME=value" added to the child's environment
    std::string interruptWhen;         // signals to the child once its standard output holds this text
    std::vector<int> interruptSignals{SIGINT}; // sent in this order
    std::function<void()> beforeInterrupt;     // called just before the signals are sent
    bool asNobody = false; // when root: run the child as user and group 65534 (through setpriv)
};

// The helper that drops root for `asNobody`; empty when it is missing.
std::string setprivPath();

// Path of the torv-cli program under test.
std::string cliPath();

CliRun runCli(const std::vector<std::string>& arguments, const CliRunOptions& options = {});
// Any program, captured the same way.
CliRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                  const CliRunOptions& options = {});

std::vector<std::string> splitLines(const std::string& text);
bool containsLine(const std::vector<std::string>& lines, const std::string& line);
// The first line that starts with `prefix`, or "".
std::string lineStartingWith(const std::vector<std::string>& lines, const std::string& prefix);

// A minimal reading of one flat JSON object line: the raw value of `key`
// (a string without its quotes and escapes undone for \" and \\, or the
// number / true / false text); "" when the key is absent.
std::string jsonField(const std::string& object, const std::string& key);
bool isJsonObjectLine(const std::string& line);

} // namespace torv::cli_test
