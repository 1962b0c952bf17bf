// Time codes: clock times and plain times in milliseconds.
#include "control/core/protocol/wire_protocol.h"
#include "control/torvctl.h"

#include <gtest/gtest.h>

#include <limits>

namespace torv::protocol {
namespace {

TEST(ClockTime, CyclesAtTheDeviceClockRoundedUp)
{
    struct Case {
        uint16_t code;
        double mhz;
        double multiply;
        uint32_t ms;
    } cases[] = {
        {0x1003, 10.0, 1.0, 10},      // 100000 cycles at 10 MHz
        {0x0000, 10.0, 1.0, 0},       // mantissa 0, exponent 0
        {0x0010, 10.0, 1.0, 1},       // one cycle rounds up to 1 ms
        {0x1003, 8.0, 1.0, 13},       // 12.5 ms
        {0x1003, 5.0, 2.0, 10},       // frequency x multiply rate
        {0x2004, 10.0, 1.0, 200},     // 2000000 cycles
        {0x1233, 10.0, 1.0, 13},      // digits: hundreds, tens, units = 123000 cycles
        {0x9995, 0.01, 1.0, 9990000}, // slowest clock, long code
        {0x0013, 1.0, 1.0, 1},        // 1000 cycles at 1 MHz: exactly 1
        {0x0014, 3.0, 1.0, 4},        // 10000 / 3000 = 3.33
        {0x1003, 0.01, 0.5, 20000},   // a slow clock below 0.01 MHz is taken as it is
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clockTimeMs(c.code, c.mhz, c.multiply), c.ms)
            << std::hex << c.code << std::dec << " at " << c.mhz << " x " << c.multiply;
    }
}

TEST(ClockTime, UnusableClockCountsAsTheSlowestAndHugeTimesAreCapped)
{
    // 100000 cycles at 0.01 MHz: 10000 ms, instead of a division by zero.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (auto [mhz, multiply] : {std::pair{0.0, 1.0}, {10.0, 0.0}, {-5.0, 1.0}, {nan, 1.0}, {10.0, -1.0}}) {
        EXPECT_EQ(clockTimeMs(0x1003, mhz, multiply), 10000u) << mhz << " x " << multiply;
    }

    uint32_t longest = clockTimeMs(0x999F, 0.01, 1.0);
    EXPECT_EQ(longest, 0x7FFFFFFFu);
    EXPECT_GT(uint64_t{longest} * 2, uint64_t{longest}) << "two capped times still add up without wrapping";
    EXPECT_LT(uint64_t{longest} * 2, uint64_t{1} << 32);
}

TEST(PlainTime, MicrosecondsWithTheFractionDropped)
{
    struct Case {
        uint16_t code;
        uint32_t ms;
    } cases[] = {
        {0x0000, 0},   {0x0012, 0},   {0x0013, 1},          {0x9992, 99},
        {0x5003, 500}, {0x1233, 123}, {0x999F, 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plainTimeMs(c.code), c.ms) << std::hex << c.code;
    }
}

} // namespace
} // namespace torv::protocol
