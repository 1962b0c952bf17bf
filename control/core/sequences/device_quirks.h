// Device quirks: behaviour that differs from the protocol's rule for some
// devices, chosen by the device name the signature reports.
#pragma once

#include "control/torvctl.h"

namespace torv {

struct DeviceQuirks {
    // The verify command's first status frame may carry two status bytes;
    // it is read by its length byte.
    bool variableVerifyStatus = false;
};

// The quirks of the connected device (ctx.deviceName).
[[nodiscard]] DeviceQuirks deviceQuirks(const FlashContext& ctx);

} // namespace torv
