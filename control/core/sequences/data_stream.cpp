// The address range and the byte stream of program, verify and checksum.
#include "control/core/sequences/data_stream.h"

#include "control/core/context_runtime.h"
#include "control/core/progress.h"
#include "control/core/protocol/exchanges.h"
#include "control/files/load_image_access.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace torv {

namespace {

// Addresses travel as 3 bytes on the wire.
constexpr uint32_t kLastWireAddress = 0xFFFFFF;

// Index of the first block that contains `address`.
std::optional<size_t> blockContaining(std::span<const RangeEntry> blocks, uint32_t address)
{
    // Linear scan, so the first match wins when blocks overlap. Example: with blocks 0..0xFFF and
    // 0x1000..0x1FFF, address 0x1000 gives index 1; an address in a gap or past the last block
    // gives nullopt.
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].start <= address && address <= blocks[i].end) {
            return i;
        }
    }
    return std::nullopt;
}

// Last address of an image of `length` bytes from `start` (length > 0).
uint64_t imageEnd(uint32_t start, uint32_t length)
{
    // Computed in 64 bits so a start near the top of the 32-bit range plus the length cannot wrap
    // before it is compared with block ends.
    return uint64_t{start} + length - 1;
}

} // namespace

void startStream(FlashContext& ctx, const StreamPlan& plan)
{
    ctx.currentAddress = plan.start;
    ctx.endAddress = plan.end;
    ctx.leadFillCount = plan.leadFill;
    ctx.dataCount = plan.dataCount;
    ctx.trailFillCount = plan.trailFill;
    ctx.dataPosition = plan.dataPosition;
    // Computed in 32 bits, so the all-zero default plan yields 1 here, not 0.
    ctx.totalBytes = plan.end - plan.start + 1;
    ctx.leadFillDone = 0;
    ctx.dataDone = 0;
    ctx.trailFillDone = 0;
    ctx.bytesSent = 0;
}

namespace {

// All fill and data counters 0: nothing to send until a plan is set.
void clearStream(FlashContext& ctx)
{
    startStream(ctx, StreamPlan{});
    // Overrides the 1 that startStream derives from the empty plan. With 0, allFramesSent is true
    // at once and sendNextFrame refuses to send.
    ctx.totalBytes = 0;
}

// Copies up to out.size() image bytes from `position`; positions beyond the
// image read as 0xFF.
void copyImage(const uint8_t* image, uint32_t position, std::span<uint8_t> out)
{
    size_t inside = 0;
    if (image != nullptr && position < PRR_IMAGE_SIZE) {
        // Clamps the copy at the image end. Example: position PRR_IMAGE_SIZE-3 with 8 bytes asked
        // copies 3 and fills the other 5 with 0xFF.
        inside = std::min<size_t>(out.size(), PRR_IMAGE_SIZE - position);
        std::memcpy(out.data(), image + position, inside);
    }
    std::fill(out.begin() + static_cast<ptrdiff_t>(inside), out.end(), uint8_t{0xFF});
}

} // namespace

std::span<const RangeEntry> blockTable(const FlashContext& ctx)
{
    // An empty span makes selectBlocks and planImageMode fail with PRR_ERR_PARAMETER.
    if (ctx.prm.blockTable == nullptr || ctx.prm.blockCount <= 0) {
        return {};
    }
    return {ctx.prm.blockTable, static_cast<size_t>(ctx.prm.blockCount)};
}

int selectBlocks(std::span<const RangeEntry> blocks, uint8_t kind, uint32_t startBlock, uint32_t endBlock,
                 BlockSpan& out)
{
    if (blocks.empty()) {
        return PRR_ERR_PARAMETER;
    }
    size_t first = 0;
    size_t last = blocks.size() - 1;
    if (kind != PRR_RANGE_CHIP) {
        // Only the low 8 bits of the block numbers count: startBlock 0x105 selects block 5.
        first = startBlock & 0xFFu;
        last = endBlock & 0xFFu;
    }
    // Checked before blocks[first] and blocks[last] are indexed.
    if (first >= blocks.size() || last >= blocks.size()) {
        return PRR_ERR_PARAMETER;
    }
    BlockSpan span{static_cast<int>(first), static_cast<int>(last), blocks[first].start, blocks[last].end};
    // Rejects a selection whose last block ends before its first block starts, and any end above
    // the 3-byte wire limit.
    if (span.end < span.start || span.end > kLastWireAddress) {
        return PRR_ERR_PARAMETER;
    }
    out = span;
    return PRR_OK;
}

StreamPlan planBlockMode(const BlockSpan& blocks, uint32_t imageStart, uint32_t imageLength)
{
    StreamPlan plan;
    plan.start = blocks.start;
    plan.end = blocks.end;
    const uint64_t total = uint64_t{plan.end} - plan.start + 1;
    // An empty image turns the whole range into lead fill.
    if (imageLength == 0) {
        plan.leadFill = static_cast<uint32_t>(total);
        return plan;
    }
    const uint64_t dataEnd = imageEnd(imageStart, imageLength);
    plan.cut = imageStart < plan.start || dataEnd > plan.end;
    // The image data that lies inside the range; the rest of the range is fill.
    const uint64_t from = std::max<uint64_t>(imageStart, plan.start);
    const uint64_t to = std::min<uint64_t>(dataEnd, plan.end);
    // The image lies wholly outside the range, so the whole range is fill. cut was already set
    // above.
    if (from > to) {
        plan.leadFill = static_cast<uint32_t>(total);
        return plan;
    }
    // Image positions equal device addresses here. Example: range 0x1000..0x1FFF, image 0x0F00
    // with length 0x300 (end 0x11FF) gives leadFill 0, dataCount 0x200, trailFill 0xE00,
    // dataPosition 0x1000, and cut is true.
    plan.leadFill = static_cast<uint32_t>(from - plan.start);
    plan.dataCount = static_cast<uint32_t>(to - from + 1);
    plan.trailFill = static_cast<uint32_t>(plan.end - to);
    plan.dataPosition = static_cast<uint32_t>(from);
    return plan;
}

int planImageMode(std::span<const RangeEntry> blocks, uint32_t imageStart, uint32_t imageLength,
                  StreamPlan& out)
{
    if (blocks.empty() || imageLength == 0) {
        return PRR_ERR_PARAMETER;
    }
    const uint64_t dataEnd = imageEnd(imageStart, imageLength);
    const uint32_t deviceEnd = blocks.back().end;
    StreamPlan plan;
    uint64_t end = dataEnd;
    // Data past the device's last block is dropped, and the plan is marked as cut.
    if (deviceEnd < dataEnd) {
        end = deviceEnd;
        plan.cut = true;
    }
    const auto first = blockContaining(blocks, imageStart);
    const auto last = blockContaining(blocks, static_cast<uint32_t>(end));
    // Fails when the image starts in a gap between blocks or past the device end (end < imageStart
    // after the cut).
    if (!first || !last || end < imageStart) {
        return PRR_ERR_PARAMETER;
    }
    plan.start = blocks[*first].start;
    plan.end = blocks[*last].end;
    if (plan.end < end || plan.end > kLastWireAddress) {
        return PRR_ERR_PARAMETER;
    }
    // The first block contains imageStart, so this cannot underflow. Example: blocks 0..0x3FF and
    // 0x400..0x7FF with image 0x100 of length 0x400 give range 0..0x7FF, leadFill 0x100, dataCount
    // 0x400 and trailFill 0x300.
    plan.leadFill = imageStart - plan.start;
    plan.dataCount = static_cast<uint32_t>(end - imageStart + 1);
    plan.trailFill = static_cast<uint32_t>(plan.end - end);
    plan.dataPosition = imageStart;
    out = plan;
    return PRR_OK;
}

int setupImageStream(ContextRuntime& rt)
{
    FlashContext& ctx = rt.context;
    if (!rt.link.isOpen()) {
        return PRR_ERR_NOT_CONNECTED;
    }
    // Cleared before the remaining checks, so any failure after the port check leaves an empty
    // stream rather than the previous plan.
    clearStream(ctx);
    const auto blocks = blockTable(ctx);
    BlockSpan span;
    // The block selection is validated even in whole-device mode, where its span is not used.
    if (int code = selectBlocks(blocks, ctx.range.kind, ctx.range.startBlock, ctx.range.endBlock, span);
        code != PRR_OK) {
        return code;
    }
    uint32_t imageStart = 0;
    uint32_t imageLength = 0;
    if (hexGetRange(ctx.image, imageStart, imageLength) != PRR_OK || imageLength == 0) {
        return PRR_ERR_NOT_INITIALIZED;
    }
    StreamPlan plan;
    // wholeDevice chooses image mode; otherwise the selected blocks fix the range.
    if (ctx.wholeDevice != 0) {
        if (int code = planImageMode(blocks, imageStart, imageLength, plan); code != PRR_OK) {
            return code;
        }
    } else {
        plan = planBlockMode(span, imageStart, imageLength);
    }
    startStream(ctx, plan);
    if (plan.cut) {
        report(ctx, 0, "Since the address of HEX was over the specification range, it cut.");
    }
    return PRR_OK;
}

int setupChecksumRange(ContextRuntime& rt)
{
    FlashContext& ctx = rt.context;
    if (!rt.link.isOpen()) {
        return PRR_ERR_NOT_CONNECTED;
    }
    clearStream(ctx);
    BlockSpan span;
    if (int code =
            selectBlocks(blockTable(ctx), ctx.range.kind, ctx.range.startBlock, ctx.range.endBlock, span)) {
        return code;
    }
    StreamPlan plan;
    plan.start = span.start;
    plan.end = span.end;
    // The whole span is counted as data, so totalBytes describes it. The checksum command only
    // uses currentAddress and endAddress.
    plan.dataCount = span.end - span.start + 1;
    startStream(ctx, plan);
    return PRR_OK;
}

void takeStreamBytes(FlashContext& ctx, const uint8_t* image, std::span<uint8_t> out)
{
    // Each part takes what fits in the rest of out. Example: with leadFill 300 and 256-byte
    // frames, the first call gives 256 fill bytes, and the next gives 44 fill bytes and then up to
    // 212 data bytes.
    const size_t lead = std::min<size_t>(out.size(), ctx.leadFillCount - ctx.leadFillDone);
    std::fill_n(out.begin(), lead, uint8_t{0xFF});
    ctx.leadFillDone += static_cast<uint32_t>(lead);
    out = out.subspan(lead);

    const size_t data = std::min<size_t>(out.size(), ctx.dataCount - ctx.dataDone);
    copyImage(image, ctx.dataPosition, out.first(data));
    ctx.dataDone += static_cast<uint32_t>(data);
    // Advancing dataPosition makes the next call continue in the image where this one stopped.
    ctx.dataPosition += static_cast<uint32_t>(data);
    out = out.subspan(data);

    const size_t trail = std::min<size_t>(out.size(), ctx.trailFillCount - ctx.trailFillDone);
    ctx.trailFillDone += static_cast<uint32_t>(trail);
    // Past the planned stream (never with a consistent plan) fill as well.
    std::fill(out.begin(), out.end(), uint8_t{0xFF});
}

bool allFramesSent(const FlashContext& ctx)
{
    return ctx.bytesSent >= ctx.totalBytes;
}

int sendNextFrame(ContextRuntime& rt)
{
    FlashContext& ctx = rt.context;
    FrameProgress& frame = rt.frame;
    const uint8_t* image = hexGetImage(ctx.image);
    if (image == nullptr) {
        return PRR_ERR_NOT_INITIALIZED;
    }
    const uint32_t remaining = ctx.totalBytes - std::min(ctx.bytesSent, ctx.totalBytes);
    // Example with a 256-byte limit: totalBytes 600 gives frames of 256, 256 and 88, and only the
    // third is final.
    const size_t n = std::min<size_t>(remaining, protocol::kMaxDataFrame);
    if (n == 0) {
        return PRR_ERR_DATA_SEQUENCE;
    }
    takeStreamBytes(ctx, image, std::span(frame.lastFrame).first(n));
    frame.lastLength = n;
    // Decided before bytesSent grows, so it covers this frame.
    frame.lastWasFinal = ctx.bytesSent + n >= ctx.totalBytes;
    const int code = protocol::sendData(rt, std::span(frame.lastFrame).first(n), frame.lastWasFinal);
    // The counters advance whatever the send returns. A repeat has to go through resendLastFrame,
    // which sends the saved bytes rather than taking new ones from the stream.
    ctx.bytesSent += static_cast<uint32_t>(n);
    ctx.currentAddress += static_cast<uint32_t>(n);
    return code;
}

int resendLastFrame(ContextRuntime& rt)
{
    FrameProgress& frame = rt.frame;
    return protocol::sendData(rt, std::span(frame.lastFrame).first(frame.lastLength), frame.lastWasFinal);
}

void resetFrameProgress(ContextRuntime& rt)
{
    rt.frame.percent = 0;
    rt.frame.lastReported = 0;
    // Starting at 1 means the first record needs more than a tenth of the total sent.
    rt.frame.thresholdIndex = 1;
}

void reportFrameProgress(ContextRuntime& rt, Transfer transfer)
{
    FlashContext& ctx = rt.context;
    FrameProgress& frame = rt.frame;
    if (ctx.totalBytes == 0) {
        return;
    }
    const uint64_t sent = ctx.bytesSent;
    // Rounded down to a multiple of 10: 537 of 1000 bytes gives 53, then 50.
    frame.percent = static_cast<int>(sent * 100 / ctx.totalBytes / 10 * 10);
    // A tenth of the total times the threshold index, in whole bytes.
    const uint64_t threshold = uint64_t{ctx.totalBytes} * static_cast<uint64_t>(frame.thresholdIndex) / 10;
    // At most one record per call, and the index advances only on a record. Example: total 1000
    // with index 1 (threshold 100); sent 256 reports 20 and moves the threshold to 200, then sent
    // 512 reports 50.
    if (threshold >= sent || frame.percent == frame.lastReported || frame.percent == 0) {
        return;
    }
    if (transfer == Transfer::kProgram) {
        report(ctx, frame.percent, "Flash Programming <%d%%>...", frame.percent);
    } else {
        report(ctx, frame.percent, "Flash Verifying <%d%%>...", frame.percent);
    }
    frame.lastReported = frame.percent;
    frame.thresholdIndex += 1;
}

} // namespace torv
