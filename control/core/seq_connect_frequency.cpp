// The frequency exchange of the connect sequence (command 0x90). An entry that
// is not a high-speed entry starts at 9600 bit/s: the first frame is sent at
// 9600, then the line switches to 115200 and the status is read there. After
// a negative status such an entry goes back to 9600 and starts over, which
// switches again. A missing status is sent again once at the current speed.
#include "control/core/context_runtime.h"
#include "control/core/seq_connect_steps.h"
#include "control/core/wire_protocol.h"
#include "platform/tick_count.h"

#include <array>

namespace torv::connect {
namespace {

using namespace protocol;

constexpr uint32_t kLowSpeed = 9600;
constexpr uint32_t kHighSpeed = 115200;
constexpr uint32_t kSwitchDelayMs = 100;
constexpr int kRetryPercent = 70;
constexpr int kTimeOutLimit = 2;

struct FrequencyExchange {
    ContextRuntime& rt;
    std::array<uint8_t, 4> data{};
    EntryValues values{};
    bool highSpeed = false;
    int timeOuts = 0;
};

// Sends the frame; a first send at 9600 is followed by the switch to 115200.
int sendFrequency(FrequencyExchange& ex)
{
    if (int rc = sendCommand(ex.rt, kCmdFrequency, ex.data); rc != 0)
        return rc;
    if (ex.highSpeed || ex.rt.link.baud() != kLowSpeed)
        return 0;
    sleepMs(ex.rt, kSwitchDelayMs);
    return ex.rt.link.setLine(kHighSpeed) == 0 ? 0 : PRR_ERR_PORT_SETTING;
}

// A missing status (23) of an entry that is not a high-speed entry: the
// first is followed by a resend after the command gap, the second fails.
int afterTimeOut(FrequencyExchange& ex)
{
    ex.rt.link.purgeInput();
    if (++ex.timeOuts >= kTimeOutLimit)
        return PRR_ERR_READ_TIMEOUT;
    ex.rt.context.lastExchange = platform::tickCount();
    waitCommandGap(ex.rt);
    return 0;
}

// A negative status (or a read failure other than a time-out): counted under
// the retry limit; the line goes back to 9600 for an entry that switches.
int afterNegative(FrequencyExchange& ex)
{
    if (countRetry(ex.rt, ex.values.frequencyRetries, kRetryPercent) == Retry::kExhausted)
        return PRR_ERR_RETRY_OVER;
    if (!ex.highSpeed && ex.rt.link.setLine(kLowSpeed) != 0)
        return PRR_ERR_PORT_SETTING;
    return 0;
}

} // namespace

int frequencyExchange(ContextRuntime& rt)
{
    FlashContext& ctx = rt.context;
    FrequencyExchange ex{rt};
    if (int rc = encodeFrequency(ctx.setup.frequency, ex.data); rc != 0)
        return rc;
    ex.values = entryValues(ctx);
    ex.highSpeed = isHighSpeedEntry(ctx, ctx.entryIndex);
    ctx.retryCount = 0;
    for (;;) {
        if (int rc = sendFrequency(ex); rc != 0)
            return rc;
        Status status;
        int rc = readStatus(rt, 1, ex.values.frequencyStatus, status);
        if (rc != 0 && ex.highSpeed)
            return rc;
        if (rc == PRR_ERR_READ_TIMEOUT) {
            if (int next = afterTimeOut(ex); next != 0)
                return next;
            continue;
        }
        if (rc == 0 && status.st1 == kAck)
            return 0;
        if (rc == 0 && !isNegative(status.st1))
            return PRR_ERR_ILLEGAL_STATUS;
        if (int next = afterNegative(ex); next != 0)
            return next;
    }
}

} // namespace torv::connect
