// The device commands a front end posts to a flash context, and the wait
// until a command's whole chain has ended. The end of a chain is
// FlashContext.idleCount growing past its value from before the post (the
// worker counts every return to idle after it has written and posted the
// chain's last record), so no record text or timer decides it.
#pragma once

#include "frontend/notice_queue.h"

#include "control/torvctl.h"

#include <chrono>
#include <functional>
#include <optional>

namespace torv::frontend {

enum class DeviceCommand {
    Blank,
    Erase,
    Program,
    Verify,
    Checksum,
    Security,
    Epv,
    Signature,
    GetSecurity,
};

// True when the command passes a RangeSelection to the library.
[[nodiscard]] bool usesRange(DeviceCommand command);

// True when the command writes the security flags to the device
// (security, or program and epv with the security option).
[[nodiscard]] bool writesSecurity(DeviceCommand command, uint8_t commandOptions);

// Posts the command's export. `range` and `image` may be null where the
// command takes none.
void postDeviceCommand(FlashContext* context, DeviceCommand command, const PrmRecord* prm,
                       RangeSelection* range, LoadImage* image);

// The context's count of returns to idle, read as the worker publishes it.
[[nodiscard]] uint32_t idleCount(const FlashContext* context);

struct ChainWait {
    FlashContext* context = nullptr;
    const PrmRecord* prm = nullptr; // for the abort
    NoticeQueue* queue = nullptr;   // the context's notify target
    // Called on the waiting thread once per progress record, in order, with
    // the record's texts terminated.
    std::function<void(const ProgressRecord&)> onRecord;
    // Polled between notices: true asks the worker to abort (once).
    std::function<bool()> abortRequested;
    std::chrono::milliseconds abortGrace{10000};
};

// Takes the records until the idle count differs from `idleBefore`, then
// every record still queued. False when an abort was sent and the worker
// did not end its chain within the grace time.
[[nodiscard]] bool waitChainEnd(const ChainWait& wait, uint32_t idleBefore);

} // namespace torv::frontend
