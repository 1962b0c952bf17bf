// What a flash context owns beyond its public record: the worker thread, its
// message queue, the serial link, the context's own copies of the PRM tables
// and the poll state of the running sequence. Reached through the context's
// opaque `workerThread` field.
#pragma once

#include "control/core/command_parameters.h"
#include "control/core/link/serial_link.h"
#include "control/torvctl.h"
#include "platform/message_queue.h"
#include "platform/wake_signal.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

namespace torv {

// Progress of the running program or verify data stream.
struct FrameProgress {
    std::array<uint8_t, 256> lastFrame{};
    size_t lastLength = 0;
    bool lastWasFinal = false;
    int percent = 0;
    int lastReported = 0;
    int thresholdIndex = 1;
};

struct ContextRuntime {
    explicit ContextRuntime(FlashContext& ctx) : context(ctx), link(ctx.port, &wake) {}

    FlashContext& context;
    platform::MessageQueue queue;
    // Raised by PRRFlshClose and by PRRFlshAbort: ends waits and reads at
    // once. The worker clears it when it has taken an abort.
    platform::WakeSignal wake;
    std::atomic<bool> closing{false}; // set by PRRFlshClose before it raises the wake signal
    SerialLink link;
    // The context's own copies of the PRM tables; context.prm points at them.
    std::vector<RangeEntry> blockTable;
    std::vector<RangeEntry> areaTable;
    // Parameters of posted commands not yet taken by the worker (guarded by
    // the flash context lock; see command_parameters.h).
    PendingCommands pending;
    // A step routine that must wait sets the tick at which it wants the next
    // poll; the worker sleeps until then (or until a message arrives).
    std::optional<uint32_t> wakeAtTick;
    // The running signature read came as a get-security request.
    bool getSecurityRequest = false;
    FrameProgress frame;
    std::thread worker;
};

inline ContextRuntime& runtime(FlashContext& ctx)
{
    return *static_cast<ContextRuntime*>(ctx.workerThread);
}

// True when more than `ms` have passed since tick `since`; otherwise asks the
// worker to poll again at that moment and returns false.
bool waitedSince(ContextRuntime& rt, uint32_t since, uint32_t ms);

// Sleeps `ms` milliseconds (the busy waits of the sequences); returns early
// with false when the context is closing.
bool sleepMs(ContextRuntime& rt, uint32_t ms);

} // namespace torv
