// The installer programs as started from a medium: a second copy ends at
// once without a window, and the end of the session (SIGTERM) closes a
// waiting window.
#include "platform/process/process.h"
#include "platform/process/single_instance.h"
#include "tests/install/medium_fixture.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>

namespace torv::test {
namespace {

// Waits up to `limit` for the child; kills it and gives -1 after that.
int waitWithLimit(platform::ChildProcess& child, std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        siginfo_t info{};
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

// True when the process has a handler for `signal` (SigCgt in /proc).
bool catchesSignal(pid_t pid, int signal)
{
    for (const std::string& line : readLines("/proc/" + std::to_string(pid) + "/status")) {
        if (line.starts_with("SigCgt:")) {
            unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return (mask >> (signal - 1) & 1U) != 0;
        }
    }
    return false;
}

class ProgramTest : public ::testing::Test {
protected:
    std::filesystem::path program(const char* name) const
    {
        return std::filesystem::path(TORV_BINARY_DIR) / "medium" / name;
    }
    MediumFixture medium;
    TempDir runtime;
    ScopedEnv runtimeDir{"XDG_RUNTIME_DIR", runtime.path().string()};
    ScopedEnv platform{"QT_QPA_PLATFORM", "offscreen"};
};

TEST_F(ProgramTest, ASecondCopyEndsSilently)
{
    const std::pair<const char*, const char*> programs[] = {{"install", "ZEVCDINSTALLER"},
                                                            {"setup", "ZEVCDINSTMENU"}};
    for (const auto& [name, lock] : programs) {
        platform::SingleInstance first(lock);
        ASSERT_TRUE(first.held());
        platform::ChildProcess child = platform::ChildProcess::start({program(name).string()}, medium.root());
        ASSERT_TRUE(child.started()) << child.error();
        EXPECT_EQ(waitWithLimit(child, std::chrono::seconds(20)), 0) << name << " did not end at once";
    }
}

TEST_F(ProgramTest, TheEndOfTheSessionClosesTheInstaller)
{
    ScopedEnv dir("ZEV_PROGRAM_DIR", medium.util().string());
    platform::ChildProcess child = platform::ChildProcess::start({program("install").string(), "/LE"});
    ASSERT_TRUE(child.started()) << child.error();
    // Wait until it catches SIGTERM: it is past its one-instance check and
    // ready for the end of the session.
    bool catching = false;
    for (int i = 0; i < 2000 && !catching; ++i) {
        catching = catchesSignal(child.pid(), SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(catching) << "install never got ready for the end of the session";
    ::kill(child.pid(), SIGTERM);
    EXPECT_EQ(waitWithLimit(child, std::chrono::seconds(20)), 0);
    EXPECT_FALSE(std::filesystem::exists(medium.statusFile()));
}

} // namespace
} // namespace torv::test
