// The frequency exchange of the connect sequence (command 0x90). An entry that
// is not a high-speed entry starts at 9600 bit/s: the first frame is sent at
// 9600, then the line switches to 115200 and the status is read there. After
// a negative status such an entry goes back to 9600 and starts over, which
// switches again. A missing status is sent again once at the current speed.
#include "control/core/context_runtime.h"
#include "control/core/protocol/exchanges.h"
#include "control/core/sequences/seq_connect_steps.h"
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
    if (int code = sendCommand(ex.rt, kCmdFrequency, ex.data); code != PRR_OK) {
        return code;
    }
    if (ex.highSpeed || ex.rt.link.baud() != kLowSpeed) {
        return PRR_OK;
    }
    sleepMs(ex.rt, kSwitchDelayMs);
    return ex.rt.link.setLine(kHighSpeed) == PRR_OK ? PRR_OK : PRR_ERR_PORT_SETTING;
}

// A missing status (PRR_ERR_READ_TIMEOUT) of an entry that is not a high-speed entry: the
// first is followed by a resend after the command gap, the second fails.
int afterTimeOut(FrequencyExchange& ex)
{
    ex.rt.link.purgeInput();
    if (++ex.timeOuts >= kTimeOutLimit) {
        return PRR_ERR_READ_TIMEOUT;
    }
    ex.rt.context.lastExchange = platform::tickCount();
    waitCommandGap(ex.rt);
    return PRR_OK;
}

// A negative status (or a read failure other than a time-out): counted under
// the retry limit; the line goes back to 9600 for an entry that switches.
int afterNegative(FrequencyExchange& ex)
{
    if (countRetry(ex.rt, ex.values.frequencyRetries, kRetryPercent) == Retry::kExhausted) {
        return PRR_ERR_RETRY_OVER;
    }
    if (!ex.highSpeed && ex.rt.link.setLine(kLowSpeed) != PRR_OK) {
        return PRR_ERR_PORT_SETTING;
    }
    return PRR_OK;
}

} // namespace

int frequencyExchange(ContextRuntime& rt)
{
    FlashContext& ctx = rt.context;
    FrequencyExchange ex{rt};
    if (int code = encodeFrequency(ctx.setup.frequency, ex.data); code != PRR_OK) {
        return code;
    }
    ex.values = entryValues(ctx);
    ex.highSpeed = isHighSpeedEntry(ctx, ctx.entryIndex);
    ctx.retryCount = 0;
    for (;;) {
        if (int code = sendFrequency(ex); code != PRR_OK) {
            return code;
        }
        Status status;
        int code = readStatus(rt, 1, ex.values.frequencyStatus, status);
        if (code != PRR_OK && ex.highSpeed) {
            return code;
        }
        if (code == PRR_ERR_READ_TIMEOUT) {
            if (int next = afterTimeOut(ex); next != PRR_OK) {
                return next;
            }
            continue;
        }
        if (code == PRR_OK && status.st1 == kAck) {
            return PRR_OK;
        }
        if (code == PRR_OK && !isNegative(status.st1)) {
            return PRR_ERR_ILLEGAL_STATUS;
        }
        if (int next = afterNegative(ex); next != PRR_OK) {
            return next;
        }
    }
}

} // namespace torv::connect
