// Placeholder until the sequence is written.
#include "control/core/sequences.h"
#include "control/torvctl.h"

namespace torv {

int signatureReadStart(ContextRuntime&) { return PRR_ERR_NOT_SUPPORTED; }
int signatureReadStep(ContextRuntime&, bool) { return PRR_ERR_NOT_SUPPORTED; }

} // namespace torv
