// Parameter entries between the exports and the worker.
#include "control/core/command_parameters.h"

#include <gtest/gtest.h>

#include <memory>

namespace torv {
namespace {

// A parameter entry with only a message and options set; message 0 stands for a bare options call.
CommandParameters entry(uint32_t message, uint8_t options)
{
    CommandParameters p;
    p.message = message;
    p.options = options;
    return p;
}

TEST(PendingCommands, TakesTheEntryOfTheMessageWithTheOptionsBeforeIt)
{
    PendingCommands pending;
    pending.push(entry(PRR_MSG_RESET, 1));
    pending.push(entry(0, 2));
    pending.push(entry(0, 4)); // merged with the one before
    pending.push(entry(PRR_MSG_BLANK, 8));
    pending.push(entry(0, 16));
    // Five pushes leave four entries, because the options 2 and 4 collapse into one.
    EXPECT_EQ(pending.size(), 4u);

    // A reset entry with no options entry before it comes back alone.
    auto reset = pending.take(PRR_MSG_RESET, true);
    ASSERT_EQ(reset.size(), 1u);
    EXPECT_EQ(*reset[0].options, 1);

    // The blank command is taken together with the options entry queued just before it, options
    // first.
    auto blank = pending.take(PRR_MSG_BLANK, true);
    ASSERT_EQ(blank.size(), 2u);
    EXPECT_EQ(blank[0].message, 0u);
    EXPECT_EQ(*blank[0].options, 4); // the later options call won
    EXPECT_EQ(*blank[1].options, 8);

    // A taken entry is gone, so a second take of the same message finds nothing.
    EXPECT_TRUE(pending.take(PRR_MSG_BLANK, true).empty());
    EXPECT_TRUE(pending.take(0, true).empty()); // options alone are taken with a command only
    // What remains is the trailing options entry (16), which has no command after it.
    EXPECT_EQ(pending.size(), 1u);
}

// With `false`, only the command's own entry comes back; the options entry before it stays queued.
TEST(PendingCommands, ARefusedCommandDropsOnlyItsOwnEntry)
{
    PendingCommands pending;
    pending.push(entry(0, 2));
    pending.push(entry(PRR_MSG_PROGRAM, 8));
    pending.push(entry(PRR_MSG_VERIFY, 9));
    auto refused = pending.take(PRR_MSG_PROGRAM, false);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(*refused[0].options, 8);
    auto next = pending.take(PRR_MSG_VERIFY, true);
    // The options 2 left behind by the refused program command now travel with the verify command.
    ASSERT_EQ(next.size(), 2u);
    EXPECT_EQ(*next[0].options, 2);
    EXPECT_EQ(*next[1].options, 9);
    EXPECT_EQ(pending.size(), 0u);
}

// Each flag clears one bit of 0xFF: 0x04 bit 0, 0x02 bit 1, 0x01 bit 2, 0x10 bit 4; 0x17 combines
// all four, giving 0xFF with bits 0, 1, 2 and 4 cleared, which is 0xE8.
TEST(SecurityByte, EachProtectionClearsItsDeviceBit)
{
    const struct {
        uint8_t flags, byte;
    } cases[] = {
        {0x00, 0xFF}, {0x04, 0xFE}, {0x02, 0xFD}, {0x01, 0xFB},
        {0x10, 0xEF}, {0x17, 0xE8}, {0x08, 0xFF}, {0xE8, 0xFF}, // bits without a meaning change nothing
    };
    for (const auto& c : cases) {
        EXPECT_EQ(securityByteFromFlags(c.flags), c.byte) << std::hex << int{c.flags};
    }
}

// Each case fixes how counts are clamped: null tables copy nothing whatever their count, negative
// counts become 0, and an entry count above the array is cut to `PRR_MAX_ENTRIES`.
TEST(PrmCopy, TablesAreCopiedAndBounded)
{
    RangeEntry blocks[2] = {{0, 0, 0x3FF}, {1, 0x400, 0x7FF}};
    RangeEntry areas[1] = {{0, 0, 0x7FF}};
    const struct {
        const char* name;
        RangeEntry* blockTable;
        int32_t blockCount;
        RangeEntry* areaTable;
        int32_t areaCount;
        int32_t entryCount;
        int32_t copiedBlocks, copiedAreas, copiedEntries;
    } cases[] = {
        {"plain", blocks, 2, areas, 1, 2, 2, 1, 2},
        {"null tables", nullptr, 5, nullptr, 3, 1, 0, 0, 1},
        {"negative counts", blocks, -1, areas, -7, 0, 0, 0, 0},
        {"entry count beyond the array", blocks, 1, areas, 1, 99, 1, 1, PRR_MAX_ENTRIES},
        {"negative entry count", blocks, 0, areas, 0, -3, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto prm = std::make_unique<PrmRecord>();
        prm->blockTable = c.blockTable;
        prm->blockCount = c.blockCount;
        prm->areaTable = c.areaTable;
        prm->areaCount = c.areaCount;
        prm->entryCount = c.entryCount;
        prm->sumValue = 0x12345678;
        // `copyPrm` returns an owner whose `record` member holds the copy.
        auto copy = copyPrm(*prm);
        EXPECT_EQ(copy->record.blockCount, c.copiedBlocks);
        EXPECT_EQ(copy->record.areaCount, c.copiedAreas);
        EXPECT_EQ(copy->record.entryCount, c.copiedEntries);
        EXPECT_EQ(copy->record.sumValue, 0x12345678u);
        // A table pointer is null exactly when no rows were copied.
        EXPECT_EQ(copy->record.blockTable == nullptr, c.copiedBlocks == 0);
        EXPECT_EQ(copy->record.areaTable == nullptr, c.copiedAreas == 0);
        if (c.copiedBlocks > 0) {
            // A different pointer with the same last row shows the table was duplicated rather
            // than shared.
            EXPECT_NE(copy->record.blockTable, c.blockTable);
            EXPECT_EQ(copy->record.blockTable[c.copiedBlocks - 1].end, blocks[c.copiedBlocks - 1].end);
        }
    }
}

} // namespace
} // namespace torv
