/*
 * Picks per-device behaviour flags by matching the device name, up to its first NUL, against a
 * table of name prefixes; the first matching entry wins, and no match gives all-false defaults.
 */
#include "control/core/sequences/device_quirks.h"

#include <array>
#include <string_view>

namespace torv {
namespace {

struct QuirkEntry {
    std::string_view namePrefix;
    DeviceQuirks quirks;
};

constexpr std::array kQuirkTable{
    QuirkEntry{"W31C0", DeviceQuirks{.variableVerifyStatus = true}},
};

} // namespace

DeviceQuirks deviceQuirks(const FlashContext& ctx)
{
    std::string_view name(ctx.deviceName, sizeof ctx.deviceName);
    name = name.substr(0, name.find('\0'));
    for (const QuirkEntry& entry : kQuirkTable) {
        if (name.starts_with(entry.namePrefix)) {
            return entry.quirks;
        }
    }
    return {};
}

} // namespace torv
