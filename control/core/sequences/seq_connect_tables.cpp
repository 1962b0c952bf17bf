// Table steps of the connect sequence: the sequence table (0x9E, one 120-byte
// frame) and the data table (0x9F, frames of 256 and 104 bytes), each skipped
// when the entry's skip value is non-zero. The tables come from entry 0 of the
// PRM copy. Every frame's status is read after the entry's settle time; a
// negative status sends the same frame again.
#include "control/core/context_runtime.h"
#include "control/core/protocol/exchanges.h"
#include "control/core/sequences/seq_connect_steps.h"
#include "platform/tick_count.h"

#include <span>

namespace torv::connect {
namespace {

using namespace protocol;

constexpr int kSequenceTablePercent = 70;
constexpr int kDataTablePercent = 80;
constexpr size_t kDataTableFirstFrame = 256;

// One table frame: its bytes, whether it ends the transfer, and what its
// status step says when the retries run out.
struct TableFrame {
    std::span<const uint8_t> bytes;
    bool last = true;
    int percent = 0;
    const char* limitText = "";
};

TableFrame sequenceTableFrame(const FlashContext& ctx)
{
    return {std::span<const uint8_t>(ctx.prm.sequenceTables[0]), true, kSequenceTablePercent,
            "Writing Sequence Table..."};
}

TableFrame dataTableFirstFrame(const FlashContext& ctx)
{
    return {std::span<const uint8_t>(ctx.prm.dataTables[0]).first(kDataTableFirstFrame), false,
            kDataTablePercent, "Writing Data Table..."};
}

TableFrame dataTableLastFrame(const FlashContext& ctx)
{
    return {std::span<const uint8_t>(ctx.prm.dataTables[0]).subspan(kDataTableFirstFrame), true,
            kDataTablePercent, "Writing Data Table2..."};
}

// Table command 0x9E or 0x9F with the retry rule; 0, 12, 13 or a link code.
int tableCommandExchange(ContextRuntime& rt, uint8_t command, int percent)
{
    FlashContext& ctx = rt.context;
    const EntryValues values = entryValues(ctx);
    ctx.retryCount = 0;
    for (;;) {
        if (int code = sendCommand(rt, command); code != PRR_OK) {
            return code;
        }
        Status status;
        if (int code = readStatus(rt, 1, values.tableStatus, status); code != PRR_OK) {
            return code;
        }
        if (status.st1 == kAck) {
            return PRR_OK;
        }
        if (!isNegative(status.st1)) {
            return PRR_ERR_ILLEGAL_STATUS;
        }
        if (countRetry(rt, values.tableRetries, percent) == Retry::kExhausted) {
            return PRR_ERR_RETRY_OVER;
        }
    }
}

int sendFrame(ContextRuntime& rt, const TableFrame& frame)
{
    int code = sendData(rt, frame.bytes, frame.last);
    rt.context.lastExchange = platform::tickCount();
    return code;
}

int endTables(FlashContext& ctx, int code)
{
    ctx.step = kDone;
    return code;
}

// The status of `frame` once the settle time has passed. Sets `accepted` on
// 06; sends the frame again on a negative status below the retry limit.
int frameStatus(ContextRuntime& rt, const TableFrame& frame, bool& accepted)
{
    FlashContext& ctx = rt.context;
    accepted = false;
    const EntryValues values = entryValues(ctx);
    if (!waitedSince(rt, ctx.lastExchange, clockMs(ctx, values.tableSettle))) {
        return PRR_OK;
    }
    Status status;
    if (int code = readStatus(rt, 1, values.tableStatus, status); code != PRR_OK) {
        return endTables(ctx, code);
    }
    if (status.st1 == kAck) {
        ctx.lastExchange = platform::tickCount();
        accepted = true;
        return PRR_OK;
    }
    if (!isNegative(status.st1)) {
        return endTables(ctx, PRR_ERR_ILLEGAL_STATUS);
    }
    const RetryNotes notes{.announce = true, .limitNote = frame.limitText, .limitNotePercent = frame.percent};
    if (countRetry(rt, values.tableRetries, frame.percent, notes) == Retry::kExhausted) {
        return endTables(ctx, PRR_ERR_RETRY_OVER);
    }
    return sendFrame(rt, frame);
}

} // namespace

int sequenceTableStep(ContextRuntime& rt)
{
    FlashContext& ctx = rt.context;
    if (entryValues(ctx).sequenceTableSkip != 0) {
        ctx.step = kDataTable;
        return PRR_OK;
    }
    waitCommandGap(rt);
    if (int code = tableCommandExchange(rt, kCmdSequenceTable, kSequenceTablePercent); code != PRR_OK) {
        return code;
    }
    ctx.step = kSequenceTableStatus;
    ctx.retryCount = 0;
    return sendFrame(rt, sequenceTableFrame(ctx));
}

int sequenceTableStatusStep(ContextRuntime& rt)
{
    FlashContext& ctx = rt.context;
    bool accepted = false;
    int code = frameStatus(rt, sequenceTableFrame(ctx), accepted);
    if (accepted) {
        ctx.step = kDataTable;
    }
    return code;
}

int dataTableStep(ContextRuntime& rt)
{
    FlashContext& ctx = rt.context;
    if (entryValues(ctx).dataTableSkip != 0) {
        ctx.step = kTablesDone;
        return PRR_OK;
    }
    waitCommandGap(rt);
    if (int code = tableCommandExchange(rt, kCmdDataTable, kDataTablePercent); code != PRR_OK) {
        return code;
    }
    ctx.step = kDataTableFirstStatus;
    ctx.retryCount = 0;
    return sendFrame(rt, dataTableFirstFrame(ctx));
}

int dataTableFirstStatusStep(ContextRuntime& rt)
{
    FlashContext& ctx = rt.context;
    bool accepted = false;
    if (int code = frameStatus(rt, dataTableFirstFrame(ctx), accepted); code != PRR_OK || !accepted) {
        return code;
    }
    ctx.step = kDataTableLastStatus;
    ctx.retryCount = 0; // the last frame counts its own retries
    return sendFrame(rt, dataTableLastFrame(ctx));
}

int dataTableLastStatusStep(ContextRuntime& rt)
{
    FlashContext& ctx = rt.context;
    bool accepted = false;
    int code = frameStatus(rt, dataTableLastFrame(ctx), accepted);
    if (accepted) {
        ctx.step = kTablesDone;
    }
    return code;
}

} // namespace torv::connect
