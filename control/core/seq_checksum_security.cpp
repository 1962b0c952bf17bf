// Placeholder until the sequence is written: every start fails with
// "not supporting this function".
#include "control/core/sequences.h"
#include "control/torvctl.h"

namespace torv {

int checksumStart(ContextRuntime&) { return PRR_ERR_NOT_SUPPORTED; }
int checksumStep(ContextRuntime&) { return PRR_ERR_NOT_SUPPORTED; }
int securityStart(ContextRuntime&) { return PRR_ERR_NOT_SUPPORTED; }
int securityStep(ContextRuntime&) { return PRR_ERR_NOT_SUPPORTED; }
int afterChecksum(ContextRuntime&) { return PRR_ERR_NOT_SUPPORTED; }

} // namespace torv
