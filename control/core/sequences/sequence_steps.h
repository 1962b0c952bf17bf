// Small pieces shared by the step routines of blank check, erase, program,
// verify, checksum and security.
#pragma once

#include "control/core/context_runtime.h"
#include "control/core/protocol/exchanges.h"
#include "control/torvctl.h"
#include "platform/tick_count.h"

#include <array>
#include <cstdint>

namespace torv::steps {

// The end of the last completed exchange: the command gap counts from here.
inline void markExchange(FlashContext& ctx)
{
    ctx.lastExchange = platform::tickCount();
}

// A sequence whose command has gone out: its first step reads the answer.
inline void begin(FlashContext& ctx, int phase)
{
    ctx.phase = phase;
    ctx.step = 1;
    markExchange(ctx);
    ctx.retryCount = 0;
}

// Ends the sequence with `code`.
inline int endWith(FlashContext& ctx, int code)
{
    ctx.step = 0;
    return code;
}

// A command with start and end address, 3 bytes each.
inline int sendAddressCommand(ContextRuntime& rt, uint8_t code, uint32_t start, uint32_t end)
{
    std::array<uint8_t, 6> data{};
    protocol::putAddress(start, data.data());
    protocol::putAddress(end, data.data() + 3);
    return protocol::sendCommand(rt, code, data);
}

// A negative status under the retry rule: with an unlimited limit the status
// is read again on the next poll (nothing sent); otherwise it is counted and,
// below the limit, `resend` sends the same command or frame again; at the
// limit the sequence ends with 12.
inline int retryNegative(ContextRuntime& rt, uint16_t limit, int percent, int (*resend)(ContextRuntime&))
{
    if (limit == protocol::kUnlimited) {
        return PRR_OK;
    }
    if (protocol::countRetry(rt, limit, percent) == protocol::Retry::kExhausted) {
        return endWith(rt.context, PRR_ERR_RETRY_OVER);
    }
    return resend(rt);
}

} // namespace torv::steps
