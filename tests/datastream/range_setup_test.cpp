// The range set-up of program, verify and checksum and the byte stream:
// block selection, block mode and image mode with lead and trail fill, the cut
// rule, and reads near the end of the 2 MiB image.
#include "control/core/sequences/data_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace torv {
namespace {

// Blocks of `size` bytes from address 0.
std::vector<RangeEntry> evenBlocks(int count, uint32_t size)
{
    // Block i covers i*size to i*size+size-1; for example, 32 blocks of 0x400 span 0x0000-0x7FFF,
    // and block 3 is 0x0C00-0x0FFF.
    std::vector<RangeEntry> blocks;
    for (int i = 0; i < count; ++i) {
        const uint32_t start = static_cast<uint32_t>(i) * size;
        blocks.push_back(RangeEntry{static_cast<uint16_t>(i), start, start + size - 1});
    }
    return blocks;
}

void expectConsistent(const StreamPlan& plan)
{
    EXPECT_LE(plan.start, plan.end);
    // Sums are taken in 64 bits so that a range ending at 0xFFFFFFFF does not wrap; for example,
    // 0x10 + 0x100 + 0x2F0 = 0x400 for 0x1000-0x13FF.
    EXPECT_EQ(uint64_t{plan.leadFill} + plan.dataCount + plan.trailFill, uint64_t{plan.end} - plan.start + 1)
        << "fill and data must add up to the range";
}

struct SelectCase {
    const char* name;
    int blockCount;
    uint8_t kind;
    uint32_t startBlock;
    uint32_t endBlock;
    int code;
    int first;
    int last;
};

TEST(SelectBlocks, CoversTheChipOrTheBlockRangeAndRefusesNumbersOutsideTheTable)
{
    // A chip range ignores the block numbers (7 and 9 still give blocks 0-31); kind 3 behaves as a
    // block range; 0x103 and 0x207 are cut to 3 and 7 by their low 8 bits; an empty table is
    // refused for both kinds.
    const SelectCase cases[] = {
        {"chip", 32, PRR_RANGE_CHIP, 7, 9, PRR_OK, 0, 31},
        {"block range", 32, PRR_RANGE_BLOCK, 3, 7, PRR_OK, 3, 7},
        {"kind 3 is a block range", 32, 3, 3, 7, PRR_OK, 3, 7},
        {"one block", 32, PRR_RANGE_BLOCK, 31, 31, PRR_OK, 31, 31},
        {"only the low 8 bits count", 32, PRR_RANGE_BLOCK, 0x103, 0x207, PRR_OK, 3, 7},
        {"start block past the table", 32, PRR_RANGE_BLOCK, 32, 32, PRR_ERR_PARAMETER, 0, 0},
        {"end block past the table", 32, PRR_RANGE_BLOCK, 0, 255, PRR_ERR_PARAMETER, 0, 0},
        {"end before start", 32, PRR_RANGE_BLOCK, 7, 3, PRR_ERR_PARAMETER, 0, 0},
        {"empty table, chip", 0, PRR_RANGE_CHIP, 0, 0, PRR_ERR_PARAMETER, 0, 0},
        {"empty table, block 0", 0, PRR_RANGE_BLOCK, 0, 0, PRR_ERR_PARAMETER, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto blocks = evenBlocks(c.blockCount, 0x400);
        // The span starts with sentinel values so that a refused call can be shown to leave
        // firstBlock at -1.
        BlockSpan span{-1, -1, 0xDEAD, 0xBEEF};
        ASSERT_EQ(selectBlocks(blocks, c.kind, c.startBlock, c.endBlock, span), c.code);
        if (c.code != PRR_OK) {
            EXPECT_EQ(span.firstBlock, -1) << "a refused selection leaves the output alone";
            continue;
        }
        EXPECT_EQ(span.firstBlock, c.first);
        EXPECT_EQ(span.lastBlock, c.last);
        EXPECT_EQ(span.start, blocks[static_cast<size_t>(c.first)].start);
        EXPECT_EQ(span.end, blocks[static_cast<size_t>(c.last)].end);
    }
}

TEST(SelectBlocks, RefusesAnEndAddressBeyondThreeBytes)
{
    // Block 1 ends at 0x1000FFF, which needs four bytes: a range ending in block 0 at 0xFFFFFF is
    // accepted, while one reaching block 1 is refused.
    const std::vector<RangeEntry> blocks{{0, 0x000000, 0xFFFFFF}, {1, 0x1000000, 0x1000FFF}};
    BlockSpan span;
    EXPECT_EQ(selectBlocks(blocks, PRR_RANGE_BLOCK, 0, 0, span), PRR_OK);
    EXPECT_EQ(selectBlocks(blocks, PRR_RANGE_BLOCK, 0, 1, span), PRR_ERR_PARAMETER);
}

struct BlockModeCase {
    const char* name;
    int firstBlock;
    int lastBlock;
    uint32_t imageStart;
    uint32_t imageLength;
    StreamPlan expected;
};

TEST(BlockMode, FillsAroundTheImageAndCutsWhatLiesOutsideTheBlocks)
{
    const auto blocks = evenBlocks(32, 0x400);
    // For example, in "image starts before the blocks", blocks 2-3 are 0x800-0xFFF and the image
    // is 0x700-0x8FF: 0x700-0x7FF is cut, 0x100 data bytes remain, and 0x700 bytes of trail fill
    // complete the 0x800 range.
    const BlockModeCase cases[] = {
        // Image 0x0000-0x0FFF on blocks 0-1: 0x000-0x7FF, the rest is cut.
        {"image longer than the blocks", 0, 1, 0x0000, 0x1000, {0x000, 0x7FF, 0, 0x800, 0, 0x000, true}},
        {"image inside the blocks", 0, 1, 0x0100, 0x0100, {0x000, 0x7FF, 0x100, 0x100, 0x600, 0x100, false}},
        {"image exactly the blocks", 2, 3, 0x0800, 0x0800, {0x800, 0xFFF, 0, 0x800, 0, 0x800, false}},
        {"image starts before the blocks",
         2,
         3,
         0x0700,
         0x0200,
         {0x800, 0xFFF, 0, 0x100, 0x700, 0x800, true}},
        {"image starts before and ends after",
         2,
         2,
         0x0000,
         0x2000,
         {0x800, 0xBFF, 0, 0x400, 0, 0x800, true}},
        {"image wholly after the blocks", 0, 1, 0x2000, 0x0100, {0x000, 0x7FF, 0x800, 0, 0, 0, true}},
        {"image wholly before the blocks", 4, 4, 0x0000, 0x0100, {0x1000, 0x13FF, 0x400, 0, 0, 0, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BlockSpan span;
        ASSERT_EQ(selectBlocks(blocks, PRR_RANGE_BLOCK, static_cast<uint32_t>(c.firstBlock),
                               static_cast<uint32_t>(c.lastBlock), span),
                  PRR_OK);
        const StreamPlan plan = planBlockMode(span, c.imageStart, c.imageLength);
        EXPECT_EQ(plan.start, c.expected.start);
        EXPECT_EQ(plan.end, c.expected.end);
        EXPECT_EQ(plan.leadFill, c.expected.leadFill);
        EXPECT_EQ(plan.dataCount, c.expected.dataCount);
        EXPECT_EQ(plan.trailFill, c.expected.trailFill);
        // When no image byte falls in the range, the data position is not compared; the
        // wholly-before and wholly-after cases are pure fill with cut set.
        if (plan.dataCount != 0) {
            EXPECT_EQ(plan.dataPosition, c.expected.dataPosition);
        }
        EXPECT_EQ(plan.cut, c.expected.cut);
        expectConsistent(plan);
    }
}

struct ImageModeCase {
    const char* name;
    std::vector<RangeEntry> blocks;
    uint32_t imageStart;
    uint32_t imageLength;
    int code;
    StreamPlan expected;
};

TEST(ImageMode, WidensTheImageToWholeBlocksAndRefusesAddressesInNoBlock)
{
    const auto even = evenBlocks(32, 0x400); // 0x0000-0x7FFF
    const std::vector<RangeEntry> gapped{{0, 0x000, 0x3FF}, {1, 0x800, 0xBFF}};
    // Image mode widens the image to the blocks holding its first and last byte; for example, in
    // "cut at the device end", image 0x7F00-0x80FF gives 0x7C00-0x7FFF, 0x300 lead fill, only
    // 0x100 data bytes, and cut set.
    const ImageModeCase cases[] = {
        // S = 0x1010 inside 0x1000-0x13FF: 16 bytes of lead fill.
        {"lead fill", even, 0x1010, 0x100, PRR_OK, {0x1000, 0x13FF, 0x10, 0x100, 0x2F0, 0x1010, false}},
        {"spans several blocks",
         even,
         0x0300,
         0x0200,
         PRR_OK,
         {0x0000, 0x07FF, 0x300, 0x200, 0x300, 0x300, false}},
        {"cut at the device end",
         even,
         0x7F00,
         0x0200,
         PRR_OK,
         {0x7C00, 0x7FFF, 0x300, 0x100, 0, 0x7F00, true}},
        {"start in a gap", gapped, 0x0500, 0x0100, PRR_ERR_PARAMETER, {}},
        {"end in a gap", gapped, 0x0300, 0x0300, PRR_ERR_PARAMETER, {}},
        {"start past every block", even, 0x10000, 0x0100, PRR_ERR_PARAMETER, {}},
        {"empty table", {}, 0x0000, 0x0100, PRR_ERR_PARAMETER, {}},
        {"empty image", even, 0x0000, 0, PRR_ERR_PARAMETER, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // On a refused plan the output is not examined; the gapped table refuses a start at 0x500
        // or an end at 0x5FF between its two blocks.
        StreamPlan plan;
        ASSERT_EQ(planImageMode(c.blocks, c.imageStart, c.imageLength, plan), c.code);
        if (c.code != PRR_OK) {
            continue;
        }
        EXPECT_EQ(plan.start, c.expected.start);
        EXPECT_EQ(plan.end, c.expected.end);
        EXPECT_EQ(plan.leadFill, c.expected.leadFill);
        EXPECT_EQ(plan.dataCount, c.expected.dataCount);
        EXPECT_EQ(plan.trailFill, c.expected.trailFill);
        EXPECT_EQ(plan.dataPosition, c.expected.dataPosition);
        EXPECT_EQ(plan.cut, c.expected.cut);
        expectConsistent(plan);
    }
}

class ByteStream : public ::testing::Test {
protected:
    // Takes the whole stream in frames of up to 256 bytes.
    std::vector<uint8_t> takeAll(const StreamPlan& plan, const uint8_t* source)
    {
        // Pulls frames of at most 256 bytes until totalBytes have been taken; each frame starts as
        // 0x00, so fill bytes of 0xFF must have been written by takeStreamBytes.
        startStream(*ctx, plan);
        std::vector<uint8_t> out;
        while (out.size() < ctx->totalBytes) {
            const size_t n = std::min<size_t>(256, ctx->totalBytes - out.size());
            std::vector<uint8_t> frame(n, 0x00);
            takeStreamBytes(*ctx, source, frame);
            out.insert(out.end(), frame.begin(), frame.end());
        }
        return out;
    }

    // gtest builds a new fixture for each test, so every test starts from a fresh FlashContext and
    // an image of all 0xFF.
    std::unique_ptr<FlashContext> ctx = std::make_unique<FlashContext>();
    // Exactly the image's size, so that a read past it is caught by ASan.
    std::vector<uint8_t> image = std::vector<uint8_t>(PRR_IMAGE_SIZE, 0xFF);
};

TEST_F(ByteStream, SendsLeadFillThenImageDataThenTrailFill)
{
    // An address-dependent pattern is written only in the image window 0x1010-0x110F; every other
    // byte of the 0x1000-0x13FF range must come out as 0xFF.
    for (uint32_t a = 0x1010; a < 0x1110; ++a) {
        image[a] = static_cast<uint8_t>(a * 7 + 1);
    }
    StreamPlan plan;
    ASSERT_EQ(planImageMode(evenBlocks(32, 0x400), 0x1010, 0x100, plan), PRR_OK);
    const auto bytes = takeAll(plan, image.data());
    ASSERT_EQ(bytes.size(), 0x400u);
    for (uint32_t a = 0x1000; a <= 0x13FF; ++a) {
        const bool data = a >= 0x1010 && a < 0x1110;
        ASSERT_EQ(bytes[a - 0x1000], data ? image[a] : 0xFF) << std::hex << "address 0x" << a;
    }
    // After the stream, the context's counters match the plan: 0x10 bytes of lead fill, 0x100 of
    // data, and 0x2F0 of trail fill.
    EXPECT_EQ(ctx->leadFillDone, 0x10u);
    EXPECT_EQ(ctx->dataDone, 0x100u);
    EXPECT_EQ(ctx->trailFillDone, 0x2F0u);
}

TEST_F(ByteStream, BlockModeSendsTheImageBytesOfTheRangeOnly)
{
    for (uint32_t a = 0; a < 0x1000; ++a) {
        image[a] = static_cast<uint8_t>(a ^ (a >> 8));
    }
    BlockSpan span;
    ASSERT_EQ(selectBlocks(evenBlocks(32, 0x400), PRR_RANGE_BLOCK, 2, 2, span), PRR_OK);
    // Block 2 is 0x800-0xBFF and lies inside the 0x0000-0x0FFF image, so all 0x400 streamed bytes
    // equal the image from 0x800.
    const auto bytes = takeAll(planBlockMode(span, 0x0000, 0x1000), image.data());
    ASSERT_EQ(bytes.size(), 0x400u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), image.begin() + 0x800));
}

TEST_F(ByteStream, AddressesPastTheImageReadAsErased)
{
    // Data ending at 0x1FFFFF: the image window (rounded up to 256-byte
    // units) reaches past the 2 MiB image.
    image[0x1FFFF0] = 0x12;
    image[0x1FFFFF] = 0x34;
    // The single block runs from 0x1FFC00 to 0x2003FF, 0x800 bytes that cross the 0x200000 image
    // end; the data 0x1FFFF0-0x2000EF keeps its full count of 0x100.
    const std::vector<RangeEntry> blocks{{0, 0x1FFC00, 0x2003FF}};
    StreamPlan plan;
    ASSERT_EQ(planImageMode(blocks, 0x1FFFF0, 0x100, plan), PRR_OK);
    EXPECT_EQ(plan.dataCount, 0x100u);
    const auto bytes = takeAll(plan, image.data());
    ASSERT_EQ(bytes.size(), 0x800u);
    EXPECT_EQ(bytes[0x1FFFF0 - 0x1FFC00], 0x12);
    EXPECT_EQ(bytes[0x1FFFFF - 0x1FFC00], 0x34);
    // Offsets from 0x400 onward correspond to addresses 0x200000 and above, which lie outside the
    // image and must read as 0xFF.
    for (size_t i = 0x200000 - 0x1FFC00; i < bytes.size(); ++i) {
        ASSERT_EQ(bytes[i], 0xFF) << "offset " << i;
    }
}

TEST_F(ByteStream, FramesThatSplitTheFillAndDataRunsKeepTheOrder)
{
    for (uint32_t a = 0; a < 0x300; ++a) {
        image[a] = static_cast<uint8_t>(a + 3);
    }
    StreamPlan plan;
    // The plan is built by hand: 0x80 lead, 0x300 data and 0x80 trail add up to the 0x400-byte
    // range 0-0x3FF.
    plan.start = 0;
    plan.end = 0x3FF;
    plan.leadFill = 0x80;
    plan.dataCount = 0x300;
    plan.trailFill = 0x80;
    plan.dataPosition = 0;
    startStream(*ctx, plan);
    // Uneven pieces across the lead/data and data/trail boundaries.
    std::vector<uint8_t> out;
    // The pieces sum to 0x7F + 0x02 + 0x17F + 0x180 + 0x80 = 0x400, so the stream is drained
    // exactly with no frame left short.
    for (size_t piece : {0x7Fu, 0x02u, 0x17Fu, 0x180u, 0x80u}) {
        std::vector<uint8_t> chunk(piece);
        takeStreamBytes(*ctx, image.data(), chunk);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    ASSERT_EQ(out.size(), 0x400u);
    for (size_t i = 0; i < out.size(); ++i) {
        const bool data = i >= 0x80 && i < 0x380;
        // With dataPosition 0, output offset i in the data run carries image[i - 0x80], because
        // the data starts after 0x80 bytes of lead fill.
        ASSERT_EQ(out[i], data ? image[i - 0x80] : 0xFF) << "offset " << i;
    }
}

} // namespace
} // namespace torv
