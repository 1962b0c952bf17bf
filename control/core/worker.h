// The flash worker: one thread per context that takes the thread messages,
// starts the device command sequences and polls them step by step.
#pragma once

#include "control/torvctl.h"

#include <cstdint>
#include <functional>

namespace torv {

struct ContextRuntime;

// The device command sequences as the worker calls them. The library runs
// deviceSequences(); tests of the worker frame run sequences of their own.
struct SequenceTable {
    // Start routine of a command message (1126 to 1134 and 1139).
    std::function<int(ContextRuntime&, uint32_t message)> start;
    // Step routine of a running phase (0 to 7); `getSecurity` only for phase 7.
    std::function<int(ContextRuntime&, int32_t phase, bool getSecurity)> step;
};

SequenceTable deviceSequences();

// The worker thread's body; returns when the context closes.
void runWorker(ContextRuntime& rt, const SequenceTable& sequences);

} // namespace torv
