// Millisecond tick count: a 32-bit count from the monotonic clock that wraps
// after about 49.7 days. Every comparison goes through the unsigned
// difference, so it stays correct across the wrap.
#pragma once

#include <chrono>
#include <cstdint>

namespace torv::platform {

// Milliseconds of the monotonic clock, truncated to 32 bits.
inline uint32_t tickCount()
{
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<uint32_t>(ms);
}

// Milliseconds from `since` to `now`, correct across one wrap.
inline uint32_t ticksSince(uint32_t since, uint32_t now)
{
    return now - since;
}

// True when more than `ms` milliseconds have passed from `since` to `now`.
inline bool ticksPassed(uint32_t since, uint32_t ms, uint32_t now)
{
    return ticksSince(since, now) > ms;
}

// Milliseconds still to wait until more than `ms` have passed since `since`
// (0 when that moment is reached).
inline uint32_t ticksRemaining(uint32_t since, uint32_t ms, uint32_t now)
{
    uint32_t elapsed = ticksSince(since, now);
    return elapsed > ms ? 0 : ms - elapsed + 1;
}

} // namespace torv::platform
