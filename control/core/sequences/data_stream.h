// The address range and the byte stream shared by program, verify and
// checksum: which blocks a command covers, how the load image's extent maps
// onto them (0xFF fill before and after the image data, data cut at the range
// edges), and the 256-byte data frames with their 10-percent progress records.
//
// Block numbers come from the application and the PRM copy's block table from
// a file: no index outside 0..blockCount-1 is ever used, and no byte outside
// the 2 MiB image is ever read (bytes beyond it count as 0xFF).
#pragma once

#include "control/torvctl.h"

#include <cstdint>
#include <span>

namespace torv {

struct ContextRuntime;

// The PRM copy's block table; empty when it is null or its count is not
// positive.
std::span<const RangeEntry> blockTable(const FlashContext& ctx);

// Blocks selected by a range: kind 1 is blocks 0 to the last, anything else
// startBlock to endBlock (their low 8 bits). `start` is the first block's
// start, `end` the last block's end.
struct BlockSpan {
    int firstBlock = 0;
    int lastBlock = 0;
    uint32_t start = 0;
    uint32_t end = 0;
};

// PRR_OK, or PRR_ERR_PARAMETER when the table is empty, a block number lies
// outside it, the span ends before it starts or an address does not fit in
// the 3 bytes of the wire.
[[nodiscard]] int selectBlocks(std::span<const RangeEntry> blocks, uint8_t kind, uint32_t startBlock,
                               uint32_t endBlock, BlockSpan& out);

// Where the image data lies within the range to be sent.
struct StreamPlan {
    uint32_t start = 0;        // first address of the range
    uint32_t end = 0;          // last address of the range
    uint32_t leadFill = 0;     // 0xFF bytes before the data
    uint32_t dataCount = 0;    // image bytes
    uint32_t trailFill = 0;    // 0xFF bytes after the data
    uint32_t dataPosition = 0; // image position of the first data byte
    bool cut = false;          // image data lay outside the range and was dropped
};

// Block mode: the range is exactly the selected blocks; image bytes outside
// them are cut, the rest of the range is filled.
StreamPlan planBlockMode(const BlockSpan& blocks, uint32_t imageStart, uint32_t imageLength);

// Image mode: the range is the image's own extent (cut at the end of the
// device's last block), widened to whole blocks. PRR_OK, or PRR_ERR_PARAMETER when the image's
// start or its (cut) end lies in no block of the table.
[[nodiscard]] int planImageMode(std::span<const RangeEntry> blocks, uint32_t imageStart, uint32_t imageLength,
                                StreamPlan& out);

// Sets the context's data-stream fields to a plan, nothing taken yet.
void startStream(FlashContext& ctx, const StreamPlan& plan);

// Range set-up of program and verify: port check (PRR_ERR_NOT_CONNECTED), blocks (PRR_ERR_PARAMETER), load
// image (PRR_ERR_NOT_INITIALIZED), the plan, the context's data-stream fields, and the cut record.
[[nodiscard]] int setupImageStream(ContextRuntime& rt);

// Range set-up of checksum: the selected blocks, all of it data, no fill.
[[nodiscard]] int setupChecksumRange(ContextRuntime& rt);

// Takes the next out.size() bytes of the stream: lead fill, image data, trail
// fill. `image` is the 2 MiB load image (null reads as 0xFF).
void takeStreamBytes(FlashContext& ctx, const uint8_t* image, std::span<uint8_t> out);

// Builds the next frame (up to 256 bytes) from the stream into the runtime's
// frame buffer and sends it; the last one of the range ends with 03. 0, 1
// when the load image has gone, or the send's code.
[[nodiscard]] int sendNextFrame(ContextRuntime& rt);
// Sends the last frame again, byte for byte.
[[nodiscard]] int resendLastFrame(ContextRuntime& rt);
bool allFramesSent(const FlashContext& ctx);

// Clears the percent state before a transfer.
void resetFrameProgress(ContextRuntime& rt);
// The 10-percent record after an acknowledged frame: "Flash Programming
// <%d%%>..." or "Flash Verifying <%d%%>...".
enum class Transfer { kProgram, kVerify };
void reportFrameProgress(ContextRuntime& rt, Transfer transfer);

} // namespace torv
