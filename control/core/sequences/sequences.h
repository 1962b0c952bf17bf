// Device command sequences: each is a start routine (run on its thread
// message) and a polled step routine. A step performs at most one exchange
// per call. All return PRR_OK or a library error code; the worker turns codes into
// records. A start that chains into another sequence returns that start's
// code.
#pragma once

namespace torv {

struct ContextRuntime;

[[nodiscard]] int connectStart(ContextRuntime& rt);
[[nodiscard]] int connectStep(ContextRuntime& rt);

[[nodiscard]] int signatureReadStart(ContextRuntime& rt);
[[nodiscard]] int signatureReadStep(ContextRuntime& rt, bool getSecurity);

[[nodiscard]] int autoprocedureStart(ContextRuntime& rt);
[[nodiscard]] int eraseMessage(ContextRuntime& rt); // PRR_MSG_ERASE: blank check first when asked
[[nodiscard]] int blankCheckStart(ContextRuntime& rt);
[[nodiscard]] int blankCheckStep(ContextRuntime& rt);
[[nodiscard]] int eraseStart(ContextRuntime& rt);
[[nodiscard]] int eraseStep(ContextRuntime& rt);

[[nodiscard]] int programStart(ContextRuntime& rt);
[[nodiscard]] int programStep(ContextRuntime& rt);
[[nodiscard]] int verifyStart(ContextRuntime& rt);
[[nodiscard]] int verifyStep(ContextRuntime& rt);

[[nodiscard]] int checksumStart(ContextRuntime& rt);
[[nodiscard]] int checksumStep(ContextRuntime& rt);
[[nodiscard]] int securityStart(ContextRuntime& rt);
[[nodiscard]] int securityStep(ContextRuntime& rt);

// Chains after a finished program, verify or checksum by the option bits.
[[nodiscard]] int afterProgram(ContextRuntime& rt);
[[nodiscard]] int afterVerify(ContextRuntime& rt);
[[nodiscard]] int afterChecksum(ContextRuntime& rt);

} // namespace torv
