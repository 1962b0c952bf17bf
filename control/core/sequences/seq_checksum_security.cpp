// Checksum (phase 5): the device sums the selected blocks and answers with
// two bytes. Security flag set (phase 6): the command, then one two-byte data
// frame (security byte, boot block number), then the device's own verify.
#include "control/core/context_runtime.h"
#include "control/core/progress.h"
#include "control/core/protocol/exchanges.h"
#include "control/core/sequences/data_stream.h"
#include "control/core/sequences/sequence_steps.h"
#include "control/core/sequences/sequences.h"

#include <array>

namespace torv {

namespace {

using protocol::Status;

// Values of ctx.step that checksumStep dispatches on; 0 or any other value ends with
// PRR_ERR_SEQUENCE.
enum ChecksumStep {
    kChecksumEnded = 0,
    kChecksumCommandStatus = 1,
    kChecksumData = 2,
};

enum SecurityStep {
    kSecurityEnded = 0,
    kSecurityCommandStatus = 1,
    kSecurityFrameStatus = 2,
    kSecurityFinalStatus = 3,
};

// --- checksum ---------------------------------------------------------------

int checksumCommandStatus(ContextRuntime& rt, const protocol::EntryValues& values)
{
    FlashContext& ctx = rt.context;
    Status status;
    if (int code = protocol::readStatus(rt, 1, values.checksumStatus, status); code != PRR_OK) {
        return steps::endWith(ctx, code);
    }
    if (status.st1 == protocol::kAck) {
        steps::markExchange(ctx);
        ctx.step = kChecksumData;
        return PRR_OK;
    }
    if (protocol::isNegative(status.st1)) {
        // A negative status on checksum is not retried.
        return steps::endWith(ctx, PRR_ERR_RETRY_OVER);
    }
    return steps::endWith(ctx, PRR_ERR_ILLEGAL_STATUS);
}

int checksumData(ContextRuntime& rt, const protocol::EntryValues& values)
{
    FlashContext& ctx = rt.context;
    std::array<uint8_t, 2> sum{};
    if (int code = protocol::readData(rt, sum, values.dataReply); code != PRR_OK) {
        return steps::endWith(ctx, code);
    }
    steps::markExchange(ctx);
    // First byte printed first: sum {0x12, 0x34} gives "[1234]".
    report(ctx, 100, "CHECK SUM: [%02X%02X]", sum[0], sum[1]);
    rt.link.purgeInput();
    // May chain into the security flag set, whose start code is returned.
    return afterChecksum(rt);
}

// --- security ---------------------------------------------------------------

int sendSecurityCommand(ContextRuntime& rt)
{
    // The security command carries two zero bytes; the real values follow in the data frame.
    const std::array<uint8_t, 2> data{0x00, 0x00};
    return protocol::sendCommand(rt, protocol::kCmdSecurity, data);
}

int sendSecurityFrame(ContextRuntime& rt)
{
    const FlashContext& ctx = rt.context;
    // The security byte and the signature's boot block byte, sent as a single final frame.
    const std::array<uint8_t, 2> frame{ctx.securityByte, ctx.signature[PRR_SIGNATURE_BOOT_BLOCK_OFFSET]};
    return protocol::sendData(rt, frame, true);
}

int resendSecurityCommand(ContextRuntime& rt)
{
    protocol::waitCommandGap(rt);
    return sendSecurityCommand(rt);
}

int securityCommandStatus(ContextRuntime& rt, const protocol::EntryValues& values)
{
    FlashContext& ctx = rt.context;
    Status status;
    if (int code = protocol::readStatus(rt, 1, values.securityStatus, status); code != PRR_OK) {
        return steps::endWith(ctx, code);
    }
    if (status.st1 == protocol::kAck) {
        report(ctx, 30, "Send Security Flag...");
        // The step advances to frame status whatever the send returns; the send's code is passed
        // back to the caller.
        const int code = sendSecurityFrame(rt);
        steps::markExchange(ctx);
        // Reset so the frame's retries count from zero.
        ctx.retryCount = 0;
        ctx.step = kSecurityFrameStatus;
        return code;
    }
    if (protocol::isNegative(status.st1)) {
        return steps::retryNegative(rt, values.securityRetries, 30, resendSecurityCommand);
    }
    return steps::endWith(ctx, PRR_ERR_ILLEGAL_STATUS);
}

int securityFrameStatus(ContextRuntime& rt, const protocol::EntryValues& values)
{
    FlashContext& ctx = rt.context;
    Status status;
    if (int code = protocol::readStatus(rt, 1, values.securityStatus, status); code != PRR_OK) {
        return steps::endWith(ctx, code);
    }
    if (status.st1 == protocol::kAck) {
        report(ctx, 60, "Internal Verifying...");
        ctx.step = kSecurityFinalStatus;
        steps::markExchange(ctx);
        ctx.retryCount = 0;
        return PRR_OK;
    }
    if (protocol::isNegative(status.st1)) {
        // A negative status here resends only the data frame, not the command.
        return steps::retryNegative(rt, values.securityRetries, 60, sendSecurityFrame);
    }
    return steps::endWith(ctx, PRR_ERR_ILLEGAL_STATUS);
}

int securityFinalStatus(ContextRuntime& rt, const protocol::EntryValues& values)
{
    FlashContext& ctx = rt.context;
    Status status;
    if (int code = protocol::readStatus(rt, 1, values.securityFinal, status); code != PRR_OK) {
        return steps::endWith(ctx, code);
    }
    // Any status other than ACK at the final stage ends as an internal verify failure, with no
    // retry.
    if (status.st1 != protocol::kAck) {
        return steps::endWith(ctx, PRR_ERR_INTERNAL_VERIFY);
    }
    steps::markExchange(ctx);
    ctx.step = 0;
    report(ctx, 100, "Security Flag Setting finish!");
    rt.link.purgeInput();
    return PRR_OK;
}

} // namespace

int checksumStart(ContextRuntime& rt)
{
    FlashContext& ctx = rt.context;
    if (int code = setupChecksumRange(rt); code != PRR_OK) {
        return code;
    }
    ctx.phase = PRR_PHASE_CHECKSUM;
    report(ctx, 0, "CheckSum Read Start...");
    protocol::waitCommandGap(rt);
    // The addresses come from setupChecksumRange, which covers exactly the selected blocks.
    if (int code =
            steps::sendAddressCommand(rt, protocol::kCmdChecksum, ctx.currentAddress, ctx.endAddress)) {
        return code;
    }
    steps::begin(ctx, PRR_PHASE_CHECKSUM);
    return PRR_OK;
}

int checksumStep(ContextRuntime& rt)
{
    const auto values = protocol::entryValues(rt.context);
    switch (rt.context.step) {
    case kChecksumCommandStatus:
        return checksumCommandStatus(rt, values);
    case kChecksumData:
        return checksumData(rt, values);
    default:
        return steps::endWith(rt.context, PRR_ERR_SEQUENCE);
    }
}

int securityStart(ContextRuntime& rt)
{
    FlashContext& ctx = rt.context;
    if (!rt.link.isOpen()) {
        return PRR_ERR_NOT_CONNECTED;
    }
    // Unlike checksum, no range set-up happens; the frame's values come from the context.
    ctx.phase = PRR_PHASE_SECURITY;
    report(ctx, 0, "Security Flag Set Start...");
    protocol::waitCommandGap(rt);
    if (int code = sendSecurityCommand(rt); code != PRR_OK) {
        return code;
    }
    steps::begin(ctx, PRR_PHASE_SECURITY);
    return PRR_OK;
}

int securityStep(ContextRuntime& rt)
{
    const auto values = protocol::entryValues(rt.context);
    switch (rt.context.step) {
    case kSecurityCommandStatus:
        return securityCommandStatus(rt, values);
    case kSecurityFrameStatus:
        return securityFrameStatus(rt, values);
    case kSecurityFinalStatus:
        return securityFinalStatus(rt, values);
    default:
        return steps::endWith(rt.context, PRR_ERR_SEQUENCE);
    }
}

int afterChecksum(ContextRuntime& rt)
{
    FlashContext& ctx = rt.context;
    // Security follows only outside standalone mode and with the option bit set; otherwise step 0
    // ends the sequence.
    if (ctx.standalone == 0 && (ctx.options & PRR_OPT_SECURITY) != 0) {
        return securityStart(rt);
    }
    ctx.step = 0;
    return PRR_OK;
}

} // namespace torv
