/*
 * Tests WakeSignal. sleepFor returns true after the full time when the signal is not raised, and
 * false as soon as it is. raise also makes fd readable and stays in effect across later sleeps and
 * repeated raises. readable polls with a zero timeout, so it reports the descriptor's state
 * without blocking.
 */
#include "platform/wake_signal.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using torv::platform::WakeSignal;

bool readable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

TEST(WakeSignal, SleepsTheWholeTimeWhileNotRaised)
{
    WakeSignal signal;
    auto start = Clock::now();
    EXPECT_TRUE(signal.sleepFor(30ms));
    EXPECT_GE(Clock::now() - start, 30ms);
    EXPECT_FALSE(signal.raised());
    ASSERT_GE(signal.fd(), 0);
    EXPECT_FALSE(readable(signal.fd()));
}

TEST(WakeSignal, RaiseEndsASleepAtOnceAndMakesTheDescriptorReadable)
{
    WakeSignal signal;
    std::thread raiser([&] {
        std::this_thread::sleep_for(20ms);
        signal.raise();
    });
    auto start = Clock::now();
    EXPECT_FALSE(signal.sleepFor(60s));
    raiser.join();
    // The 10 s bound only shows that the 60 s sleep ended early, with slack for slow machines.
    EXPECT_LT(Clock::now() - start, 10s);
    EXPECT_TRUE(signal.raised());
    EXPECT_TRUE(readable(signal.fd()));
}

TEST(WakeSignal, StaysRaised)
{
    WakeSignal signal;
    signal.raise();
    signal.raise();
    auto start = Clock::now();
    EXPECT_FALSE(signal.sleepFor(60s));
    EXPECT_LT(Clock::now() - start, 10s);
    EXPECT_TRUE(readable(signal.fd()));
}

} // namespace
