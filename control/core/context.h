// Creation of a flash context with its worker (PRRFlshOpen's work), open to
// the worker's own tests, which run it on sequences of their own.
#pragma once

#include "control/core/worker.h"
#include "control/torvctl.h"

namespace torv {

// Allocates the zero-filled context, its runtime and the worker thread that
// runs `sequences`. Null when anything fails.
FlashContext* openContext(PRRNotifyTarget* notifyWindow, uint32_t notifyMessage, const char* label,
                          SequenceTable sequences);

} // namespace torv
