// Placeholder until the sequence is written: every start fails with
// "not supporting this function".
#include "control/core/sequences.h"
#include "control/torvctl.h"

namespace torv {

int connectStart(ContextRuntime&) { return PRR_ERR_NOT_SUPPORTED; }
int connectStep(ContextRuntime&) { return PRR_ERR_NOT_SUPPORTED; }

} // namespace torv
