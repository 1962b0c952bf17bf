// Program (phase 3) and verify (phase 4): the range of the load image goes
// out in 256-byte data frames, each answered by a two-byte status; program
// ends with the device's internal verify. Frames follow each other without
// the command gap; a frame is sent again, byte for byte, only on a negative
// status.
#include "control/core/context_runtime.h"
#include "control/core/progress.h"
#include "control/core/protocol/exchanges.h"
#include "control/core/sequences/data_stream.h"
#include "control/core/sequences/device_quirks.h"
#include "control/core/sequences/sequence_steps.h"
#include "control/core/sequences/sequences.h"

#include <array>
#include <cstring>

namespace torv {

namespace {

using protocol::Status;

// Values of ctx.step during phase 3, dispatched by programStep; any value that is not listed here,
// kProgramEnded included, ends with PRR_ERR_SEQUENCE.
enum ProgramStep {
    kProgramEnded = 0,
    kProgramCommandStatus = 1, // answer to the program command
    kProgramFrameStatus = 2,   // answer to a frame that was not the last
    kProgramLastFrameStatus = 3,
    kProgramInternalVerify = 4,
};

// The verify phase has no final status step: the accepted answer to the last frame finishes verify
// directly.
enum VerifyStep {
    kVerifyEnded = 0,
    kVerifyCommandStatus = 1,
    kVerifyFrameStatus = 2,
    kVerifyLastFrameStatus = 3,
};

// The step after a frame has gone out: the last frame has its own answer.
int stepAfterFrame(const ContextRuntime& rt, int frameStep, int lastFrameStep)
{
    // rt.frame.lastWasFinal is read after the frame has gone out, so callers send the frame before
    // choosing the step; a range that fits one frame goes straight to the last-frame status.
    return rt.frame.lastWasFinal ? lastFrameStep : frameStep;
}

// --- program ----------------------------------------------------------------

int protectError(FlashContext& ctx)
{
    writeProgress(ctx, PRR_ERR_PROTECT, 100, 100, "Protect error (0x10) due to Security Setting.");
    return steps::endWith(ctx, PRR_ERR_PROTECT);
}

int programCommandStatus(ContextRuntime& rt, const protocol::EntryValues& values)
{
    FlashContext& ctx = rt.context;
    resetFrameProgress(rt);
    Status status;
    if (int code = protocol::readStatus(rt, 1, values.programStatus, status); code != PRR_OK) {
        return steps::endWith(ctx, code);
    }
    // On 06 the first frame follows at once, without the command gap.
    if (status.st1 == protocol::kAck) {
        const int code = sendNextFrame(rt);
        ctx.step = stepAfterFrame(rt, kProgramFrameStatus, kProgramLastFrameStatus);
        steps::markExchange(ctx);
        return code;
    }
    // A negative answer to the program command is not retried: it ends at once with
    // PRR_ERR_RETRY_OVER, whereas verify resends its command.
    if (protocol::isNegative(status.st1)) {
        return steps::endWith(ctx, PRR_ERR_RETRY_OVER);
    }
    if (status.st1 == protocol::kProtect) {
        return protectError(ctx);
    }
    return steps::endWith(ctx, PRR_ERR_ILLEGAL_STATUS);
}

// Steps 2 and 3: the two-byte answer to a frame.
int programFrameStatus(ContextRuntime& rt, const protocol::EntryValues& values, bool lastFrame)
{
    FlashContext& ctx = rt.context;
    Status status;
    if (int code = protocol::readStatus(rt, 2, values.programStatus, status); code != PRR_OK) {
        return steps::endWith(ctx, code);
    }
    // ST2 is checked before ST1: any ST2 other than 06 ends with PRR_ERR_WRITE, even when ST1 is
    // negative, so the frame is not resent.
    if (status.st2 != protocol::kAck) {
        return steps::endWith(ctx, PRR_ERR_WRITE);
    }
    if (status.st1 == protocol::kAck) {
        steps::markExchange(ctx);
        // retryCount restarts with each accepted frame, so the retry limit applies to each frame
        // on its own.
        ctx.retryCount = 0;
        // The internal verify status is read on the next call, under the programFinal wait.
        if (lastFrame) {
            ctx.step = kProgramInternalVerify;
            return PRR_OK;
        }
        reportFrameProgress(rt, Transfer::kProgram);
        const int code = sendNextFrame(rt);
        ctx.step = stepAfterFrame(rt, kProgramFrameStatus, kProgramLastFrameStatus);
        return code;
    }
    if (protocol::isNegative(status.st1)) {
        // ctx.step stays the same, so the same status step reads the answer to the resent frame.
        // The last frame reports 10 percent; any other frame reports its own percent.
        return steps::retryNegative(rt, values.programRetries, lastFrame ? 10 : rt.frame.percent,
                                    resendLastFrame);
    }
    return steps::endWith(ctx, PRR_ERR_ILLEGAL_STATUS);
}

int programInternalVerify(ContextRuntime& rt, const protocol::EntryValues& values)
{
    FlashContext& ctx = rt.context;
    Status status;
    if (int code = protocol::readStatus(rt, 1, values.programFinal, status); code != PRR_OK) {
        return steps::endWith(ctx, code);
    }
    // Any status other than 06, negative ones included, ends with PRR_ERR_INTERNAL_VERIFY; there
    // is no retry.
    if (status.st1 != protocol::kAck) {
        return steps::endWith(ctx, PRR_ERR_INTERNAL_VERIFY);
    }
    steps::markExchange(ctx);
    report(ctx, 100, "Flash Programming finish!");
    report(ctx, 100, "Flash Internal Verify OK!");
    // Input is purged before afterProgram may start the next phase's command.
    rt.link.purgeInput();
    return afterProgram(rt);
}

// --- verify -----------------------------------------------------------------

int resendVerifyCommand(ContextRuntime& rt)
{
    protocol::waitCommandGap(rt);
    const FlashContext& ctx = rt.context;
    // The command is resent from ctx.currentAddress to ctx.endAddress as they stand when the retry
    // happens.
    return steps::sendAddressCommand(rt, protocol::kCmdVerify, ctx.currentAddress, ctx.endAddress);
}

int verifyCommandStatus(ContextRuntime& rt, const protocol::EntryValues& values)
{
    FlashContext& ctx = rt.context;
    resetFrameProgress(rt);
    Status status;
    // Devices flagged by deviceQuirks answer the verify command with a status of varying length,
    // so that status is read with readStatusVariable.
    const int read = deviceQuirks(ctx).variableVerifyStatus
                         ? protocol::readStatusVariable(rt, values.verifyStatus, status)
                         : protocol::readStatus(rt, 1, values.verifyStatus, status);
    if (read != PRR_OK) {
        return steps::endWith(ctx, read);
    }
    if (status.st1 == protocol::kAck) {
        const int code = sendNextFrame(rt);
        ctx.step = stepAfterFrame(rt, kVerifyFrameStatus, kVerifyLastFrameStatus);
        steps::markExchange(ctx);
        return code;
    }
    if (protocol::isNegative(status.st1)) {
        return steps::retryNegative(rt, values.verifyRetries, rt.frame.percent, resendVerifyCommand);
    }
    return steps::endWith(ctx, PRR_ERR_ILLEGAL_STATUS);
}

int verifyFinished(ContextRuntime& rt)
{
    FlashContext& ctx = rt.context;
    steps::markExchange(ctx);
    rt.link.purgeInput();
    report(ctx, 100, "Flash Verifying finish!");
    return afterVerify(rt);
}

// Steps 2 and 3: the two-byte answer to a frame; ST2 tells a mismatch.
int verifyFrameStatus(ContextRuntime& rt, const protocol::EntryValues& values, bool lastFrame)
{
    FlashContext& ctx = rt.context;
    Status status;
    if (int code = protocol::readStatus(rt, 2, values.verifyStatus, status); code != PRR_OK) {
        return steps::endWith(ctx, code);
    }
    // A mismatch shown in ST2 ends with PRR_ERR_VERIFY and is never retried.
    if (status.st2 != protocol::kAck) {
        return steps::endWith(ctx, PRR_ERR_VERIFY);
    }
    if (status.st1 == protocol::kAck) {
        // The last frame finishes without resetting retryCount; verifyFinished marks the exchange.
        if (lastFrame) {
            return verifyFinished(rt);
        }
        steps::markExchange(ctx);
        ctx.retryCount = 0;
        reportFrameProgress(rt, Transfer::kVerify);
        const int code = sendNextFrame(rt);
        ctx.step = stepAfterFrame(rt, kVerifyFrameStatus, kVerifyLastFrameStatus);
        return code;
    }
    if (protocol::isNegative(status.st1)) {
        return steps::retryNegative(rt, values.verifyRetries, 10, resendLastFrame);
    }
    return steps::endWith(ctx, PRR_ERR_ILLEGAL_STATUS);
}

} // namespace

int programStart(ContextRuntime& rt)
{
    FlashContext& ctx = rt.context;
    // If the stream setup fails, the function returns before the phase is set or any command is
    // sent.
    if (int code = setupImageStream(rt); code != PRR_OK) {
        return code;
    }
    ctx.phase = PRR_PHASE_PROGRAM;
    protocol::waitCommandGap(rt);
    const int sent = steps::sendAddressCommand(rt, protocol::kCmdProgram, ctx.currentAddress, ctx.endAddress);
    // The start message is reported even when sending the command failed; that failure is returned
    // only afterwards, and steps::begin is not called.
    report(ctx, 0, "Flash Programming Start...");
    if (sent != PRR_OK) {
        return sent;
    }
    steps::begin(ctx, PRR_PHASE_PROGRAM);
    return PRR_OK;
}

int programStep(ContextRuntime& rt)
{
    // Entry values are fetched again on each call, for whichever step is due.
    const auto values = protocol::entryValues(rt.context);
    switch (rt.context.step) {
    case kProgramCommandStatus:
        return programCommandStatus(rt, values);
    case kProgramFrameStatus:
        return programFrameStatus(rt, values, false);
    case kProgramLastFrameStatus:
        return programFrameStatus(rt, values, true);
    case kProgramInternalVerify:
        return programInternalVerify(rt, values);
    default:
        return steps::endWith(rt.context, PRR_ERR_SEQUENCE);
    }
}

int verifyStart(ContextRuntime& rt)
{
    FlashContext& ctx = rt.context;
    if (int code = setupImageStream(rt); code != PRR_OK) {
        return code;
    }
    ctx.phase = PRR_PHASE_VERIFY;
    report(ctx, 0, "Flash Verifying Start...");
    protocol::waitCommandGap(rt);
    if (int code = steps::sendAddressCommand(rt, protocol::kCmdVerify, ctx.currentAddress, ctx.endAddress);
        code != PRR_OK) {
        return code;
    }
    steps::begin(ctx, PRR_PHASE_VERIFY);
    return PRR_OK;
}

int verifyStep(ContextRuntime& rt)
{
    const auto values = protocol::entryValues(rt.context);
    switch (rt.context.step) {
    case kVerifyCommandStatus:
        return verifyCommandStatus(rt, values);
    case kVerifyFrameStatus:
        return verifyFrameStatus(rt, values, false);
    case kVerifyLastFrameStatus:
        return verifyFrameStatus(rt, values, true);
    default:
        return steps::endWith(rt.context, PRR_ERR_SEQUENCE);
    }
}

// Only one follow-on phase is started, chosen in the order verify, checksum, security. With verify
// set, checksum or security is started later by afterVerify.
int afterProgram(ContextRuntime& rt)
{
    FlashContext& ctx = rt.context;
    if ((ctx.options & PRR_OPT_VERIFY) != 0) {
        return verifyStart(rt);
    }
    if ((ctx.options & PRR_OPT_CHECKSUM) != 0) {
        return checksumStart(rt);
    }
    if ((ctx.options & PRR_OPT_SECURITY) != 0) {
        return securityStart(rt);
    }
    // With no follow-on option, step 0 ends the sequence.
    ctx.step = 0;
    return PRR_OK;
}

int afterVerify(ContextRuntime& rt)
{
    FlashContext& ctx = rt.context;
    // When ctx.standalone is non-zero, verify runs on its own and stops without starting checksum
    // or security.
    if (ctx.standalone == 0) {
        if ((ctx.options & PRR_OPT_CHECKSUM) != 0) {
            return checksumStart(rt);
        }
        if ((ctx.options & PRR_OPT_SECURITY) != 0) {
            return securityStart(rt);
        }
    }
    ctx.step = 0;
    return PRR_OK;
}

} // namespace torv
