/*
 * Runs a package setup and follows its status-file handshake as a small state machine: Handshake
 * moves from waiting for INEXEC, to waiting for the child to end, to waiting for INEXEC to vanish,
 * to a settle pause. Every step that is not over goes through pause, which asks the window whether
 * to keep waiting and sleeps one poll period. hasEnded only peeks at the child without reaping, so
 * ChildProcess::wait does the reaping: runPackageSetup after a normal end, stopChild after a
 * give-up. findProgram and packageSetupArguments prepare the program path and the argument list.
 */
#include "installers/package/package_setup.h"

#include "platform/files/file_lookup.h"
#include "platform/process/command_line.h"
#include "platform/process/process.h"

#include <csignal>
#include <sys/wait.h>
#include <thread>

namespace torv::install {

namespace {

// done and gaveUp are the only end states; run() steps until it reaches one.
enum class HandshakeStep { waitForInexec, waitForExit, waitForInexecGone, settle, done, gaveUp };

// True when the child has ended; it stays unreaped for ChildProcess::wait.
bool hasEnded(pid_t pid)
{
    siginfo_t info{};
    // WNOWAIT leaves the child waitable; WNOHANG returns at once, leaving si_pid 0 in the zeroed
    // info while the child still runs. A failing waitid counts as ended, so no wait loop can spin
    // on a pid that is no longer a waitable child.
    int code = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    return code != 0 || info.si_pid == pid;
}

class Handshake {
public:
    Handshake(platform::ChildProcess& child, const StatusFile& status, InstallWindow& window,
              const HandshakeTiming& timing)
        : child_(child), status_(status), window_(window), timing_(timing)
    {}

    [[nodiscard]] HandshakeStep run()
    {
        HandshakeStep step = HandshakeStep::waitForInexec;
        while (step != HandshakeStep::done && step != HandshakeStep::gaveUp) {
            // Each step that is not over returns itself after one pause, so this loop is the poll
            // loop.
            step = next(step);
        }
        return step;
    }

private:
    [[nodiscard]] HandshakeStep next(HandshakeStep step)
    {
        switch (step) {
        case HandshakeStep::waitForInexec:
            return waitForInexec();
        case HandshakeStep::waitForExit:
            return waitForExit();
        case HandshakeStep::waitForInexecGone:
            return waitForInexecGone();
        case HandshakeStep::settle:
            return settle();
        case HandshakeStep::done:
        case HandshakeStep::gaveUp:
            break;
        }
        return step;
    }

    // Until INEXEC appears; a setup that ends before writing it has finished.
    [[nodiscard]] HandshakeStep waitForInexec()
    {
        if (status_.executing()) {
            return HandshakeStep::waitForExit;
        }
        // Checked after executing(), so a setup that wrote INEXEC and then ended still passes
        // through waitForExit, which sees the end on its first poll.
        if (hasEnded(child_.pid())) {
            return HandshakeStep::done;
        }
        return pause(HandshakeStep::waitForInexec);
    }

    [[nodiscard]] HandshakeStep waitForExit()
    {
        if (hasEnded(child_.pid())) {
            return HandshakeStep::waitForInexecGone;
        }
        return pause(HandshakeStep::waitForExit);
    }

    // A setup may leave a helper running that removes INEXEC later.
    [[nodiscard]] HandshakeStep waitForInexecGone()
    {
        if (!status_.executing()) {
            // The settle time counts from the first poll that sees INEXEC gone; with the default
            // 1000 ms settle and 50 ms poll, about 20 more polls follow before done.
            settleStart_ = std::chrono::steady_clock::now();
            return HandshakeStep::settle;
        }
        return pause(HandshakeStep::waitForInexecGone);
    }

    [[nodiscard]] HandshakeStep settle()
    {
        if (std::chrono::steady_clock::now() - settleStart_ >= timing_.settle) {
            return HandshakeStep::done;
        }
        return pause(HandshakeStep::settle);
    }

    // One poll period, with the window answering in between.
    [[nodiscard]] HandshakeStep pause(HandshakeStep step)
    {
        // Checked before sleeping, so a refusal ends any wait, the settle pause included, without
        // another poll period.
        if (!window_.keepWaiting()) {
            return HandshakeStep::gaveUp;
        }
        std::this_thread::sleep_for(timing_.poll);
        return step;
    }

    platform::ChildProcess& child_;
    const StatusFile& status_;
    InstallWindow& window_;
    const HandshakeTiming& timing_;
    std::chrono::steady_clock::time_point settleStart_{};
};

// Ends a setup that was given up: SIGTERM, then SIGKILL after the grace time.
void stopChild(platform::ChildProcess& child, const HandshakeTiming& timing)
{
    // A child that has already ended gets no signals and is only reaped.
    if (!hasEnded(child.pid())) {
        ::kill(child.pid(), SIGTERM);
        auto deadline = std::chrono::steady_clock::now() + timing.termGrace;
        // Polls every 10 ms until the child ends or termGrace (2000 ms by default) has passed.
        while (!hasEnded(child.pid()) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!hasEnded(child.pid())) {
            ::kill(child.pid(), SIGKILL);
        }
    }
    // Reaps the child in every case; its result is not used.
    static_cast<void>(child.wait());
}

bool endsWithExe(std::string_view name)
{
    if (name.size() < 4) {
        return false;
    }
    std::string_view tail = name.substr(name.size() - 4);
    // Compares ".exe" by hand in any case, so ".Exe" and ".EXE" both match.
    return tail[0] == '.' && (tail[1] == 'e' || tail[1] == 'E') && (tail[2] == 'x' || tail[2] == 'X') &&
           (tail[3] == 'e' || tail[3] == 'E');
}

} // namespace

std::optional<std::filesystem::path> findProgram(const std::filesystem::path& folder, std::string_view name)
{
    if (auto found = platform::findFileAnyCase(folder, name)) {
        return found;
    }
    if (endsWithExe(name)) {
        // Only a name ending in ".exe" gets a second lookup, with the last four characters cut
        // off, e.g. "SETUP.EXE" becomes "SETUP"; any other name that is not found gives nullopt.
        return platform::findFileAnyCase(folder, name.substr(0, name.size() - 4));
    }
    return std::nullopt;
}

std::vector<std::string> packageSetupArguments(bool secondRun)
{
    // The line starts with a program name so splitCommandLine sees a full command line; that first
    // token is dropped below. secondRun picks -a2 instead of -a1.
    std::string line = std::string("SETUP.EXE") + (secondRun ? " /z\"-a2\"" : " /z\"-a1\"") + " /runas";
    std::vector<std::string> args = platform::splitCommandLine(line);
    args.erase(args.begin());
    return args;
}

SetupRun runPackageSetup(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                         const StatusFile& status, InstallWindow& window, const HandshakeTiming& timing)
{
    SetupRun run;
    platform::ChildProcess child = platform::ChildProcess::start(argv, folder);
    // A child that did not start leaves outcome at notStarted, with the reason in error.
    if (!child.started()) {
        run.error = child.error();
        return run;
    }
    Handshake handshake(child, status, window, timing);
    // Only a given-up handshake stops the child.
    if (handshake.run() == HandshakeStep::gaveUp) {
        stopChild(child, timing);
        run.outcome = SetupOutcome::gaveUp;
        return run;
    }
    // Reaps only when hasEnded agrees, so wait cannot block here.
    if (hasEnded(child.pid())) {
        static_cast<void>(child.wait());
    }
    // finished means the handshake completed; the setup's own exit status is not read.
    run.outcome = SetupOutcome::finished;
    return run;
}

} // namespace torv::install
