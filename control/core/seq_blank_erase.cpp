// Placeholder until the sequence is written: every start fails with
// "not supporting this function".
#include "control/core/sequences.h"
#include "control/torvctl.h"

namespace torv {

int autoprocedureStart(ContextRuntime&) { return PRR_ERR_NOT_SUPPORTED; }
int eraseMessage(ContextRuntime&) { return PRR_ERR_NOT_SUPPORTED; }
int blankCheckStart(ContextRuntime&) { return PRR_ERR_NOT_SUPPORTED; }
int blankCheckStep(ContextRuntime&) { return PRR_ERR_NOT_SUPPORTED; }
int eraseStart(ContextRuntime&) { return PRR_ERR_NOT_SUPPORTED; }
int eraseStep(ContextRuntime&) { return PRR_ERR_NOT_SUPPORTED; }

} // namespace torv
