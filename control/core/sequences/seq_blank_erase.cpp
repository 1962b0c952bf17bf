// Blank check (phase 1), erase (phase 2) and the start of the autoprocedure.
//
// Blank check treats only kind 1 as the whole chip, erase everything but
// kind 2. Both send the block number in the short form and start and end
// address in the extended form.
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

// Bit in prm.supportedCommands that says the device accepts blank check.
constexpr uint8_t kBlankCheckSupported = 0x02;
// Percent passed with blank-check and erase retries.
constexpr int kRetryPercent = 10;

bool extendedForm(const FlashContext& ctx)
{
    return (ctx.prm.deviceFlags & PRR_FLAG_EXTENDED_SIGNATURE) != 0;
}
bool blankCheckSupported(const FlashContext& ctx)
{
    return (ctx.prm.supportedCommands & kBlankCheckSupported) != 0;
}
bool blankCheckFirst(const FlashContext& ctx)
{
    // Blank check runs before erase only when the device supports it and the option bit is set.
    return blankCheckSupported(ctx) && (ctx.options & PRR_OPT_BLANK_BEFORE_ERASE) != 0;
}
bool blankCheckWholeChip(const FlashContext& ctx)
{
    return ctx.wholeDevice != 0 || ctx.range.kind == PRR_RANGE_CHIP;
}
bool eraseWholeChip(const FlashContext& ctx)
{
    // Unlike blankCheckWholeChip, any kind other than PRR_RANGE_BLOCK erases the whole chip.
    return ctx.wholeDevice != 0 || ctx.range.kind != PRR_RANGE_BLOCK;
}

// The blocks a whole-chip or block-range command covers. The whole chip
// starts at address 0.
int chipBlocks(const FlashContext& ctx, BlockSpan& span)
{
    if (int code = selectBlocks(blockTable(ctx), PRR_RANGE_CHIP, 0, 0, span); code != PRR_OK) {
        return code;
    }
    // The whole-chip command starts at 0 even if block 0 starts higher.
    span.start = 0;
    return PRR_OK;
}

int rangeBlocks(const FlashContext& ctx, BlockSpan& span)
{
    return selectBlocks(blockTable(ctx), PRR_RANGE_BLOCK, ctx.range.startBlock, ctx.range.endBlock, span);
}

void keepBlocks(FlashContext& ctx, const BlockSpan& span)
{
    ctx.firstBlock = static_cast<uint8_t>(span.firstBlock);
    ctx.lastBlock = static_cast<uint8_t>(span.lastBlock);
    // The short form sends only this single block number, so keepBlocks must run before
    // sendBlockCommand.
    ctx.commandBlock = ctx.firstBlock;
}

int sendBlockCommand(ContextRuntime& rt, uint8_t code, const BlockSpan& span)
{
    // The extended form sends the span's start and end addresses; the short form sends one byte,
    // commandBlock.
    if (extendedForm(rt.context)) {
        return steps::sendAddressCommand(rt, code, span.start, span.end);
    }
    const std::array<uint8_t, 1> block{rt.context.commandBlock};
    return protocol::sendCommand(rt, code, block);
}

// --- blank check ------------------------------------------------------------

int blankCheckBlocks(const FlashContext& ctx, BlockSpan& span)
{
    return blankCheckWholeChip(ctx) ? chipBlocks(ctx, span) : rangeBlocks(ctx, span);
}

int sendBlankCheck(ContextRuntime& rt)
{
    BlockSpan span;
    if (int code = blankCheckBlocks(rt.context, span); code != PRR_OK) {
        return code;
    }
    return sendBlockCommand(rt, protocol::kCmdBlankCheck, span);
}

int resendBlankCheck(ContextRuntime& rt)
{
    // A resend waits the command gap and recomputes the span from the current range.
    protocol::waitCommandGap(rt);
    return sendBlankCheck(rt);
}

int blankCheckPassed(ContextRuntime& rt)
{
    FlashContext& ctx = rt.context;
    steps::markExchange(ctx);
    rt.link.purgeInput();
    // Kind alone picks the wording, so a wholeDevice check on a block range is still reported by
    // its block numbers.
    if (ctx.range.kind == PRR_RANGE_CHIP) {
        report(ctx, 100, "chip blank check finish.");
    } else {
        report(ctx, 100, "block %03d to %03d blank check finish.", ctx.firstBlock, ctx.lastBlock);
    }
    // Step 0 ends the polled sequence.
    ctx.step = 0;
    // In the autoprocedure a blank device needs no erase and goes straight to program.
    if (ctx.autoMode != 0) {
        report(ctx, 100, "skip erase.");
        return programStart(rt);
    }
    // A blank check started by an erase message ends here without erasing.
    if (ctx.eraseAfterBlank != 0) {
        ctx.eraseAfterBlank = 0;
        report(ctx, 100, "no need erase.");
    }
    return PRR_OK;
}

int blankCheckFailed(ContextRuntime& rt)
{
    FlashContext& ctx = rt.context;
    // Any status other than ACK or a negative one counts as not blank. The autoprocedure and erase
    // messages go on to erase; a plain blank check reports it and returns PRR_OK.
    if (ctx.autoMode != 0) {
        report(ctx, 100, "not blank, then erase.");
        return eraseStart(rt);
    }
    if (ctx.eraseAfterBlank != 0) {
        ctx.eraseAfterBlank = 0;
        return eraseStart(rt);
    }
    ctx.step = 0;
    report(ctx, 100, PRR_TEXT_NOT_BLANK);
    return PRR_OK;
}

// --- erase ------------------------------------------------------------------

int sendChipErase(ContextRuntime& rt)
{
    // The short-form chip erase carries no data and needs no block table.
    if (!extendedForm(rt.context)) {
        return protocol::sendCommand(rt, protocol::kCmdChipErase);
    }
    BlockSpan span;
    if (int code = chipBlocks(rt.context, span); code != PRR_OK) {
        return code;
    }
    return steps::sendAddressCommand(rt, protocol::kCmdChipErase, span.start, span.end);
}

int sendBlockErase(ContextRuntime& rt)
{
    BlockSpan span;
    if (int code = rangeBlocks(rt.context, span); code != PRR_OK) {
        return code;
    }
    return sendBlockCommand(rt, protocol::kCmdBlockErase, span);
}

int sendErase(ContextRuntime& rt)
{
    return eraseWholeChip(rt.context) ? sendChipErase(rt) : sendBlockErase(rt);
}

int resendErase(ContextRuntime& rt)
{
    protocol::waitCommandGap(rt);
    return sendErase(rt);
}

// The blocks the erase covers must be in the table before anything is said
// or sent; a short-form chip erase needs no table.
int checkEraseRange(FlashContext& ctx)
{
    BlockSpan span;
    if (!eraseWholeChip(ctx)) {
        if (int code = rangeBlocks(ctx, span); code != PRR_OK) {
            return code;
        }
        // The kept block numbers feed the finish record and the short-form command byte.
        keepBlocks(ctx, span);
        return PRR_OK;
    }
    if (extendedForm(ctx)) {
        // The span is discarded: this only validates the table.
        return chipBlocks(ctx, span);
    }
    return PRR_OK;
}

int erasePassed(ContextRuntime& rt)
{
    FlashContext& ctx = rt.context;
    steps::markExchange(ctx);
    if (eraseWholeChip(ctx)) {
        report(ctx, 100, "chip erase finish.");
        rt.link.purgeInput();
    } else {
        rt.link.purgeInput();
        report(ctx, 100, "block %03d to %03d erase finish.", ctx.firstBlock, ctx.lastBlock);
    }
    if (ctx.autoMode != 0) {
        return programStart(rt);
    }
    ctx.step = 0;
    return PRR_OK;
}

} // namespace

int autoprocedureStart(ContextRuntime& rt)
{
    FlashContext& ctx = rt.context;
    if (!rt.link.isOpen()) {
        return PRR_ERR_NOT_CONNECTED;
    }
    // Set before either start; blankCheckPassed, blankCheckFailed and erasePassed read it to chain
    // onward.
    ctx.autoMode = 1;
    return blankCheckFirst(ctx) ? blankCheckStart(rt) : eraseStart(rt);
}

int eraseMessage(ContextRuntime& rt)
{
    FlashContext& ctx = rt.context;
    if (blankCheckFirst(ctx)) {
        // Tells the blank-check outcome handlers that an erase was asked for.
        ctx.eraseAfterBlank = 1;
        return blankCheckStart(rt);
    }
    return eraseStart(rt);
}

int blankCheckStart(ContextRuntime& rt)
{
    FlashContext& ctx = rt.context;
    if (!rt.link.isOpen()) {
        return PRR_ERR_NOT_CONNECTED;
    }
    if (!blankCheckSupported(ctx)) {
        return PRR_ERR_NOT_SUPPORTED;
    }
    BlockSpan span;
    if (int code = blankCheckBlocks(ctx, span); code != PRR_OK) {
        return code;
    }
    // Kept before sending, so the short form has commandBlock set.
    keepBlocks(ctx, span);
    ctx.phase = PRR_PHASE_BLANK;
    report(ctx, 10, "Flash Blank Checking...");
    protocol::waitCommandGap(rt);
    if (int code = sendBlankCheck(rt); code != PRR_OK) {
        return code;
    }
    // Polling begins only after a successful send; a send failure returns with the phase set but
    // no step begun.
    steps::begin(ctx, PRR_PHASE_BLANK);
    return PRR_OK;
}

int blankCheckStep(ContextRuntime& rt)
{
    FlashContext& ctx = rt.context;
    const auto values = protocol::entryValues(ctx);
    Status status;
    if (int code = protocol::readStatus(rt, 1, values.blankStatus, status); code != PRR_OK) {
        return steps::endWith(ctx, code);
    }
    if (status.st1 == protocol::kAck) {
        return blankCheckPassed(rt);
    }
    if (protocol::isNegative(status.st1)) {
        return steps::retryNegative(rt, values.blankRetries, kRetryPercent, resendBlankCheck);
    }
    return blankCheckFailed(rt);
}

int eraseStart(ContextRuntime& rt)
{
    FlashContext& ctx = rt.context;
    if (!rt.link.isOpen()) {
        return PRR_ERR_NOT_CONNECTED;
    }
    // Validated before the phase is set or any record is written, so a bad range leaves no trace.
    if (int code = checkEraseRange(ctx); code != PRR_OK) {
        return code;
    }
    ctx.phase = PRR_PHASE_ERASE;
    report(ctx, 10, "Flash Erasing...");
    protocol::waitCommandGap(rt);
    if (int code = sendErase(rt); code != PRR_OK) {
        return code;
    }
    steps::begin(ctx, PRR_PHASE_ERASE);
    return PRR_OK;
}

int eraseStep(ContextRuntime& rt)
{
    FlashContext& ctx = rt.context;
    const auto values = protocol::entryValues(ctx);
    Status status;
    if (int code = protocol::readStatus(rt, 1, values.eraseStatus, status); code != PRR_OK) {
        return steps::endWith(ctx, code);
    }
    if (status.st1 == protocol::kAck) {
        return erasePassed(rt);
    }
    if (protocol::isNegative(status.st1)) {
        return steps::retryNegative(rt, values.eraseRetries, kRetryPercent, resendErase);
    }
    // Protect status gets its own record and code; any other status ends as an illegal status.
    if (status.st1 == protocol::kProtect) {
        writeProgress(ctx, PRR_ERR_PROTECT, 100, 100, "Protect error (0x10) due to Security Setting.");
        return steps::endWith(ctx, PRR_ERR_PROTECT);
    }
    return steps::endWith(ctx, PRR_ERR_ILLEGAL_STATUS);
}

} // namespace torv
