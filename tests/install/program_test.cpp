// The installer programs as started from a medium: a second copy ends at
// once without a window, and the end of the session (SIGTERM) closes a
// waiting window.
#include "platform/process/process.h"
#include "platform/process/single_instance.h"
#include "tests/install/medium_fixture.h"
#include "tests/support/child_watch.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace torv::test {
namespace {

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
