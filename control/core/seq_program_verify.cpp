// Placeholder until the sequence is written: every start fails with
// "not supporting this function".
#include "control/core/sequences.h"
#include "control/torvctl.h"

namespace torv {

int programStart(ContextRuntime&) { return PRR_ERR_NOT_SUPPORTED; }
int programStep(ContextRuntime&) { return PRR_ERR_NOT_SUPPORTED; }
int verifyStart(ContextRuntime&) { return PRR_ERR_NOT_SUPPORTED; }
int verifyStep(ContextRuntime&) { return PRR_ERR_NOT_SUPPORTED; }
int afterProgram(ContextRuntime&) { return PRR_ERR_NOT_SUPPORTED; }
int afterVerify(ContextRuntime&) { return PRR_ERR_NOT_SUPPORTED; }

} // namespace torv
