// Device command sequences: each is a start routine (run on its thread
// message) and a polled step routine. A step performs at most one exchange
// per call. All return PRR_OK or a library error code; the worker turns codes into
// records. A start that chains into another sequence returns that start's
// code.
#pragma once

namespace torv {

struct ContextRuntime;

int connectStart(ContextRuntime& rt);
int connectStep(ContextRuntime& rt);

int signatureReadStart(ContextRuntime& rt);
int signatureReadStep(ContextRuntime& rt, bool getSecurity);

int autoprocedureStart(ContextRuntime& rt);
int eraseMessage(ContextRuntime& rt); // 1129: blank check first when asked
int blankCheckStart(ContextRuntime& rt);
int blankCheckStep(ContextRuntime& rt);
int eraseStart(ContextRuntime& rt);
int eraseStep(ContextRuntime& rt);

int programStart(ContextRuntime& rt);
int programStep(ContextRuntime& rt);
int verifyStart(ContextRuntime& rt);
int verifyStep(ContextRuntime& rt);

int checksumStart(ContextRuntime& rt);
int checksumStep(ContextRuntime& rt);
int securityStart(ContextRuntime& rt);
int securityStep(ContextRuntime& rt);

// Chains after a finished program, verify or checksum by the option bits.
int afterProgram(ContextRuntime& rt);
int afterVerify(ContextRuntime& rt);
int afterChecksum(ContextRuntime& rt);

} // namespace torv
