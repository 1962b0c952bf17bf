// Connect sequence (phase 0): open the port, put the target into programming
// mode with the reset pulses and the reset command, set the oscillator
// frequency and with it the line speed, identify the device, load the tables
// and write the connect result record. The port stays open afterwards.
#include "control/core/context_runtime.h"
#include "control/core/progress.h"
#include "control/core/protocol/exchanges.h"
#include "control/core/sequences/seq_connect_steps.h"
#include "control/core/sequences/sequences.h"
#include "platform/tick_count.h"

#include <algorithm>
#include <array>

namespace torv {
namespace {

using namespace protocol;

constexpr uint32_t kConnectReadTimeoutMs = 2000;
constexpr uint32_t kLowSpeed = 9600;
constexpr uint32_t kHighSpeed = 115200;
constexpr RetryNotes kQuietRetry{.announce = false};
// After an out-of-step reset status: the line must be silent this long before
// the pulses are sent again, waiting this long at most.
constexpr uint32_t kQuietLineMs = 100;
constexpr uint32_t kQuietLineLimitMs = 3000;

// Line settings at the start of every connect (the port may still be open
// from the last one): read time-out, the entry's speed, RTS. PRR_OK or PRR_ERR_PORT_SETTING.
int configureLine(ContextRuntime& rt)
{
    FlashContext& ctx = rt.context;
    if (rt.link.setReadTimeout(kConnectReadTimeoutMs) != PRR_OK) {
        return PRR_ERR_PORT_SETTING;
    }
    uint32_t speed = isHighSpeedEntry(ctx, ctx.entryIndex) ? kHighSpeed : kLowSpeed;
    if (rt.link.setLine(speed) != PRR_OK) {
        return PRR_ERR_PORT_SETTING;
    }
    if (rt.link.raiseRts() != PRR_OK) {
        return PRR_ERR_PORT_SETTING;
    }
    return PRR_OK;
}

// Two single zero bytes, each followed by the pulse gap. The line is
// cleared before the first pulse and after the last: a late answer to a frame
// of an earlier, interrupted run is never taken as the reset status.
int sendResetPulses(ContextRuntime& rt, const EntryValues& values)
{
    const uint32_t gapMs = clockMs(rt.context, values.pulseGap);
    const std::array<uint8_t, 1> zero{0x00};
    rt.link.purgeInput();
    for (int pulse = 0; pulse < 2; ++pulse) {
        if (int code = rt.link.write(zero); code != PRR_OK) {
            return code;
        }
        sleepMs(rt, gapMs);
    }
    rt.link.purgeInput();
    return PRR_OK;
}

// Command 0x00. Any status but 06 is retried at once; no "retrying..."
// record; the input is purged only for a counted limit. A frame out of step
// (the late answer of an interrupted run still arriving) counts as a retry
// too: the line is left to fall quiet and the reset starts again with its
// pulses.
int resetExchange(ContextRuntime& rt, const EntryValues& values)
{
    FlashContext& ctx = rt.context;
    ctx.retryCount = 0;
    for (;;) {
        if (int code = sendCommand(rt, kCmdReset); code != PRR_OK) {
            return code;
        }
        Status status;
        int code = readStatus(rt, 1, values.resetStatus, status);
        if (code != PRR_OK && code != PRR_ERR_ILLEGAL_STATUS) {
            return code;
        }
        if (code == PRR_OK && status.st1 == kAck) {
            return PRR_OK;
        }
        if (countRetry(rt, values.resetRetries, 0, kQuietRetry) == Retry::kExhausted) {
            return PRR_ERR_RETRY_OVER;
        }
        if (code == PRR_ERR_ILLEGAL_STATUS) {
            rt.link.discardUntilQuiet(kQuietLineMs, kQuietLineLimitMs);
            code = sendResetPulses(rt, values);
            if (code != PRR_OK) {
                return code;
            }
        }
    }
}

int resetStep(ContextRuntime& rt)
{
    FlashContext& ctx = rt.context;
    const EntryValues values = entryValues(ctx);
    const auto openWaitMs = static_cast<uint32_t>(std::min<uint64_t>(
        uint64_t{clockMs(ctx, values.openWaitClock)} + plainTimeMs(values.openWaitPlain), kMaxTimeoutMs));
    if (!waitedSince(rt, ctx.lastExchange, openWaitMs)) {
        return PRR_OK;
    }
    if (int code = sendResetPulses(rt, values); code != PRR_OK) {
        rt.link.close();
        ctx.step = connect::kDone;
        return code;
    }
    if (int code = resetExchange(rt, values); code != PRR_OK) {
        return code;
    }
    ctx.step = connect::kFrequency;
    ctx.lastExchange = platform::tickCount();
    return PRR_OK;
}

int frequencyStep(ContextRuntime& rt)
{
    FlashContext& ctx = rt.context;
    waitCommandGap(rt);
    int code = connect::frequencyExchange(rt);
    ctx.step = connect::kAfterFrequency;
    if (code == PRR_OK) {
        ctx.lastExchange = platform::tickCount();
    }
    return code;
}

int resultStep(ContextRuntime& rt)
{
    writeConnectResult(rt.context);
    rt.context.step = connect::kDone;
    rt.link.purgeInput();
    return PRR_OK;
}

int advanceTo(ContextRuntime& rt, connect::Step next)
{
    rt.context.step = next;
    return PRR_OK;
}

} // namespace

int connectStart(ContextRuntime& rt)
{
    FlashContext& ctx = rt.context;
    if (!rt.link.isOpen() && rt.link.open(ctx.setup.port) != PRR_OK) {
        ctx.portOpenErrno = rt.link.openErrno();
        return PRR_ERR_PORT_OPEN;
    }
    if (int code = configureLine(rt); code != PRR_OK) {
        ctx.phase = PRR_PHASE_IDLE;
        ctx.step = connect::kDone;
        rt.link.close();
        return code;
    }
    if (uint64_t longest = longestEntryTimeMs(ctx, entryValues(ctx)); longest > kMaxTimeoutMs) {
        report(ctx, 0, "the PRM file asks for waits of up to %llu ms; every wait is capped at %u ms",
               static_cast<unsigned long long>(longest), static_cast<unsigned>(kMaxTimeoutMs));
    }
    ctx.phase = PRR_PHASE_CONNECT;
    ctx.step = connect::kReset;
    ctx.lastExchange = platform::tickCount();
    return PRR_OK;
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
        return PRR_OK;
    }
}

} // namespace torv
