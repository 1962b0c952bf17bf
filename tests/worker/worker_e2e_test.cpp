// The worker frame with the library's own sequences against the simulator.
#include "control/torvctl.h"
#include "tests/support/flash_session.h"
#include "tests/support/sim_rig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace torv::test {
namespace {

int32_t portOf(FlashContext* ctx)
{
    return static_cast<int32_t>(__atomic_load_n(&ctx->port, __ATOMIC_ACQUIRE));
}

// A connect leaves the port open; an abort while idle writes only "ABORT ok."
// and closes it, so the next command is not connected.
TEST(WorkerE2E, AbortWhileIdleClosesThePortLeftOpenByConnect)
{
    SimRig rig;
    ASSERT_TRUE(rig.started());
    FlashSession session;
    auto connect = session.connect(rig.setup(), rig.prm());
    ASSERT_NE(connectResult(connect), nullptr) << ::testing::PrintToString(texts(connect));
    EXPECT_GE(portOf(session.ctx()), 0);

    auto abort = session.run([&] { EXPECT_EQ(PRRFlshAbort(session.ctx(), rig.prm()), 0); });
    EXPECT_EQ(texts(abort), std::vector<std::string>{"ABORT ok."});
    EXPECT_EQ(portOf(session.ctx()), -1);

    RangeSelection range{PRR_RANGE_CHIP, 0, 0, 0};
    auto blank = session.run([&] { EXPECT_EQ(PRRFlshBlnk(session.ctx(), rig.prm(), &range, 1), 0); });
    EXPECT_EQ(errorCodes(blank), std::vector<int>{PRR_ERR_NOT_CONNECTED});
    rig.expectNoViolations();
}

// Closing the context while the worker waits for a reply that never comes
// cuts the serial read short.
TEST(WorkerE2E, CloseWhileWaitingForTheDeviceIsPrompt)
{
    PrmSpec spec;
    spec.entries[0].statusTimeout = 0x9995; // 999 x 10^5 cycles at 10 MHz: about 10 s
    spec.entries[0].retries = 50;
    SimRig rig(spec, [](torv::sim::Options& o) {
        o.faults.push_back({torv::sim::FaultKind::kNoAnswer, 0xFF, -1, 1000, 0x15, 0});
    });
    ASSERT_TRUE(rig.started());
    FlashContext* ctx = PRRFlshOpen(nullptr, PRR_NOTIFY_FLASH, "close test");
    ASSERT_NE(ctx, nullptr);
    DeviceSetup setup = rig.setup();
    ASSERT_EQ(PRRFlshReset(ctx, &setup, rig.prm()), 0);
    // Wait until the reset command has reached the device: the worker now
    // waits for its status.
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (rig.sim().commands().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_FALSE(rig.sim().commands().empty());
    std::this_thread::sleep_for(50ms);

    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(PRRFlshClose(ctx), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

bool hasText(const std::vector<ProgressRecord>& records, const char* text)
{
    for (const ProgressRecord& record : records) {
        if (std::string(record.text) == text) {
            return true;
        }
    }
    return false;
}

// An abort while the worker waits for an erase status that does not come
// (a silent device, a ten-second erase time-out) wakes that wait: the erase
// ends as aborted, long before its time-out, and the port is closed.
TEST(WorkerE2E, AbortDuringASilentEraseEndsAtOnceAndClosesThePort)
{
    PrmSpec spec;
    spec.entries[0].statusTimeout = 0x9995; // 999 x 10^5 cycles at 10 MHz: about 10 s
    SimRig rig(spec, [](torv::sim::Options& o) {
        o.faults.push_back({torv::sim::FaultKind::kNoAnswer, 0x20, -1, 1000, 0x15, 0});
    });
    ASSERT_TRUE(rig.started());
    FlashSession session;
    auto connect = session.connect(rig.setup(), rig.prm());
    ASSERT_NE(connectResult(connect), nullptr) << ::testing::PrintToString(texts(connect));
    const size_t commandsBefore = rig.sim().commands().size();

    const uint32_t idleBefore = session.idle();
    RangeSelection range{PRR_RANGE_CHIP, 0, 0, 0};
    ASSERT_EQ(PRRFlshErase(session.ctx(), rig.prm(), &range, 1), 0);
    // The erase command has reached the device: the worker now waits for
    // its status.
    ASSERT_TRUE(rig.sim().waitCommands(commandsBefore + 1, 5s));
    EXPECT_EQ(rig.sim().commands().back().code, 0x20);
    std::this_thread::sleep_for(50ms);

    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(PRRFlshAbort(session.ctx(), rig.prm()), 0);
    // Bounded far below the ten-second time-out, never a speed figure.
    ASSERT_TRUE(session.waitIdleAfter(idleBefore, 5s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    auto records = session.drain();
    EXPECT_TRUE(hasText(records, PRR_TEXT_ABORTED)) << ::testing::PrintToString(texts(records));
    EXPECT_TRUE(errorCodes(records).empty()) << ::testing::PrintToString(texts(records));
    EXPECT_EQ(portOf(session.ctx()), -1);

    // The abort's wake signal is lowered: a new connect runs normally.
    rig.sim().clearFaults();
    auto again = session.connect(rig.setup(), rig.prm());
    EXPECT_NE(connectResult(again), nullptr) << ::testing::PrintToString(texts(again));
}

} // namespace
} // namespace torv::test
