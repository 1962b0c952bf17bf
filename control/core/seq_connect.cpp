// Connect sequence (phase 0): open the port, put the target into programming
// mode with the reset pulses and the reset command, set the oscillator
// frequency and with it the line speed, identify the device, load the tables
// and write the connect result record. The port stays open afterwards.
#include "control/core/context_runtime.h"
#include "control/core/progress.h"
#include "control/core/seq_connect_steps.h"
#include "control/core/sequences.h"
#include "control/core/wire_protocol.h"
#include "platform/tick_count.h"

#include <array>

namespace torv {
namespace {

using namespace protocol;

constexpr uint32_t kConnectReadTimeoutMs = 2000;
constexpr uint32_t kLowSpeed = 9600;
constexpr uint32_t kHighSpeed = 115200;
constexpr RetryNotes kQuietRetry{.announce = false};

// Line settings at the start of every connect (the port may still be open
// from the last one): read time-out, the entry's speed, RTS. 0 or 10.
int configureLine(ContextRuntime& rt)
{
    FlashContext& ctx = rt.context;
    if (rt.link.setReadTimeout(kConnectReadTimeoutMs) != 0)
        return PRR_ERR_PORT_SETTING;
    uint32_t speed = isHighSpeedEntry(ctx, ctx.entryIndex) ? kHighSpeed : kLowSpeed;
    if (rt.link.setLine(speed) != 0)
        return PRR_ERR_PORT_SETTING;
    if (rt.link.raiseRts() != 0)
        return PRR_ERR_PORT_SETTING;
    return 0;
}

// Two single zero bytes, each followed by the pulse gap.
int sendResetPulses(ContextRuntime& rt, const EntryValues& values)
{
    const uint32_t gapMs = clockMs(rt.context, values.pulseGap);
    const std::array<uint8_t, 1> zero{0x00};
    for (int pulse = 0; pulse < 2; ++pulse) {
        if (int rc = rt.link.write(zero); rc != 0)
            return rc;
        sleepMs(rt, gapMs);
    }
    return 0;
}

// Command 0x00. Any status but 06 is retried at once; no "retrying..."
// record; the input is purged only for a counted limit.
int resetExchange(ContextRuntime& rt, const EntryValues& values)
{
    FlashContext& ctx = rt.context;
    ctx.retryCount = 0;
    for (;;) {
        if (int rc = sendCommand(rt, kCmdReset); rc != 0)
            return rc;
        Status status;
        if (int rc = readStatus(rt, 1, values.resetStatus, status); rc != 0)
            return rc;
        if (status.st1 == kAck)
            return 0;
        if (countRetry(rt, values.resetRetries, 0, kQuietRetry) == Retry::kExhausted)
            return PRR_ERR_RETRY_OVER;
    }
}

int resetStep(ContextRuntime& rt)
{
    FlashContext& ctx = rt.context;
    const EntryValues values = entryValues(ctx);
    const uint32_t openWaitMs = clockMs(ctx, values.openWaitClock) + plainTimeMs(values.openWaitPlain);
    if (!waitedSince(rt, ctx.lastExchange, openWaitMs))
        return 0;
    if (int rc = sendResetPulses(rt, values); rc != 0) {
        rt.link.close();
        ctx.step = connect::kDone;
        return rc;
    }
    if (int rc = resetExchange(rt, values); rc != 0)
        return rc;
    ctx.step = connect::kFrequency;
    ctx.lastExchange = platform::tickCount();
    return 0;
}

int frequencyStep(ContextRuntime& rt)
{
    FlashContext& ctx = rt.context;
    waitCommandGap(rt);
    int rc = connect::frequencyExchange(rt);
    ctx.step = connect::kAfterFrequency;
    if (rc == 0)
        ctx.lastExchange = platform::tickCount();
    return rc;
}

int resultStep(ContextRuntime& rt)
{
    writeConnectResult(rt.context);
    rt.context.step = connect::kDone;
    rt.link.purgeInput();
    return 0;
}

int advanceTo(ContextRuntime& rt, connect::Step next)
{
    rt.context.step = next;
    return 0;
}

} // namespace

int connectStart(ContextRuntime& rt)
{
    FlashContext& ctx = rt.context;
    if (!rt.link.isOpen() && rt.link.open(ctx.setup.port) != 0) {
        ctx.portOpenErrno = rt.link.openErrno();
        return PRR_ERR_PORT_OPEN;
    }
    if (int rc = configureLine(rt); rc != 0) {
        ctx.phase = PRR_PHASE_IDLE;
        ctx.step = connect::kDone;
        rt.link.close();
        return rc;
    }
    ctx.phase = PRR_PHASE_CONNECT;
    ctx.step = connect::kReset;
    ctx.lastExchange = platform::tickCount();
    return 0;
}

int connectStep(ContextRuntime& rt)
{
    FlashContext& ctx = rt.context;
    switch (ctx.step) {
    case connect::kReset:
        return resetStep(rt);
    case connect::kFrequency:
        return frequencyStep(rt);
    case connect::kAfterFrequency:
        return advanceTo(rt, connect::kIdentify);
    case connect::kIdentify:
        return connect::identifyStep(rt);
    case connect::kSequenceTable:
        return connect::sequenceTableStep(rt);
    case connect::kSequenceTableStatus:
        return connect::sequenceTableStatusStep(rt);
    case connect::kDataTable:
        return connect::dataTableStep(rt);
    case connect::kDataTableFirstStatus:
        return connect::dataTableFirstStatusStep(rt);
    case connect::kDataTableLastStatus:
        return connect::dataTableLastStatusStep(rt);
    case connect::kTablesDone:
        return advanceTo(rt, connect::kResult);
    case connect::kResult:
        return resultStep(rt);
    default:
        // No such step: the sequence has nothing left to do.
        ctx.step = connect::kDone;
        return 0;
    }
}

} // namespace torv
