// Device quirks by the device name the signature reports.
#include "control/core/sequences/device_quirks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace torv {
namespace {

// Only names that start with exactly "W31C0" count: a shorter name, lowercase letters, or the
// prefix found later in the name all give false, and so does the empty name.
TEST(DeviceQuirks, TheVariableVerifyStatusGoesByTheNamePrefix)
{
    struct Case {
        const char* name;
        bool variableVerifyStatus;
    } cases[] = {
        {"W31C0", true},     {"W31C0A1", true}, {"W31C", false}, {"w31c0", false},
        {"KT7F0032", false}, {"XW31C0", false}, {"", false},
    };
    for (const Case& c : cases) {
        auto ctx = std::make_unique<FlashContext>();
        std::strncpy(ctx->deviceName, c.name, sizeof ctx->deviceName - 1);
        EXPECT_EQ(deviceQuirks(*ctx).variableVerifyStatus, c.variableVerifyStatus) << c.name;
    }
}

// The name fills the whole field with no terminator, so the quirk check must find the prefix while
// reading only within the field.
TEST(DeviceQuirks, ANameThatFillsTheFieldIsReadWithinIt)
{
    auto ctx = std::make_unique<FlashContext>();
    std::memcpy(ctx->deviceName, "W31C0XXXXXX", sizeof ctx->deviceName); // no terminating zero
    EXPECT_TRUE(deviceQuirks(*ctx).variableVerifyStatus);
}

} // namespace
} // namespace torv
