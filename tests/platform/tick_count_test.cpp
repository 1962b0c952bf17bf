#include "platform/tick_count.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using torv::platform::ticksPassed;
using torv::platform::ticksRemaining;
using torv::platform::ticksSince;

struct TickCase {
    uint32_t since;
    uint32_t ms;
    uint32_t now;
    bool passed;
    uint32_t remaining;
};

// "More than ms have passed" and the wait still needed, with and without the
// wrap of the 32-bit count between `since` and `now`.
TEST(TickCount, PassedAndRemainingSurviveTheWrap)
{
    const TickCase cases[] = {
        {1000, 30, 1000, false, 31},
        {1000, 30, 1030, false, 1}, // exactly 30 ms: not yet more than 30
        {1000, 30, 1031, true, 0},
        {0xFFFFFFF0u, 0x20, 0x0000000Fu, false, 2}, // 31 ms across the wrap
        {0xFFFFFFF0u, 0x20, 0x00000010u, false, 1}, // 32 ms
        {0xFFFFFFF0u, 0x20, 0x00000011u, true, 0},  // 33 ms
        {0xFFFFFFFFu, 0, 0x00000000u, true, 0},
        {0xFFFFFFFFu, 5000, 0x00000001u, false, 4999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << "since " << c.since << " ms " << c.ms << " now " << c.now);
        EXPECT_EQ(ticksPassed(c.since, c.ms, c.now), c.passed);
        EXPECT_EQ(ticksRemaining(c.since, c.ms, c.now), c.remaining);
    }
    EXPECT_EQ(ticksSince(0xFFFFFFFEu, 3), 5u);
}

// Waiting the remaining time always reaches the moment "passed" turns true.
TEST(TickCount, RemainingLeadsExactlyToPassed)
{
    for (uint32_t since : {0u, 0xFFFFFFF0u, 0x7FFFFFFFu}) {
        for (uint32_t elapsed = 0; elapsed < 40; ++elapsed) {
            uint32_t now = since + elapsed;
            uint32_t rest = ticksRemaining(since, 20, now);
            EXPECT_TRUE(ticksPassed(since, 20, now + rest));
            if (rest > 0) {
                EXPECT_FALSE(ticksPassed(since, 20, now + rest - 1));
            }
        }
    }
}

TEST(TickCount, FollowsTheMonotonicClockInMilliseconds)
{
    using namespace std::chrono;
    auto before =
        static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    uint32_t tick = torv::platform::tickCount();
    auto after =
        static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    EXPECT_LE(ticksSince(before, tick), ticksSince(before, after));
}

} // namespace
