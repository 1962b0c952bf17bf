// Values of a communication entry, read from a PRM record built here.
#include "control/core/protocol/exchanges.h"

#include <gtest/gtest.h>

#include <memory>

namespace torv::protocol {
namespace {

// Every H4 position of every slot gets its own value (0x1000 + 0x40 x slot
// index + position), so a value read from the wrong slot or position shows.
uint16_t mark(int slot, int position)
{
    // Positions stay between 1 and 12, below 0x40, so no two (slot, position) pairs share a value.
    // For example, slot index 2 at position 4 gives 0x1000 + 0x80 + 4 = 0x1084.
    return static_cast<uint16_t>(0x1000 + slot * 0x40 + position);
}

// Positions are one-based: h4[i] holds mark(slot, i + 1), so a case that expects position 2 reads
// h4[1]. Each group of slots is filled through one view: words, long1, long2 or table.
void fillEntry(CommEntry& entry)
{
    for (int slot : {PRR_SLOT_0, PRR_SLOT_11, PRR_SLOT_12, PRR_SLOT_15, PRR_SLOT_18}) {
        for (int i = 0; i < 12; ++i) {
            entry.slots[slot].words.h4[i] = mark(slot, i + 1);
        }
    }
    for (int slot : {PRR_SLOT_2, PRR_SLOT_3, PRR_SLOT_4, PRR_SLOT_5}) {
        // The H8 field gets 0xDEADBEEF, which no mark equals, so a value taken from it instead of
        // from an H4 fails its case.
        entry.slots[slot].long1.h8 = 0xDEADBEEF;
        for (int i = 0; i < 12; ++i) {
            entry.slots[slot].long1.h4[i] = mark(slot, i + 1);
        }
    }
    for (int slot : {PRR_SLOT_6, PRR_SLOT_7}) {
        // The long2 view has two H8 fields and only nine H4 positions, so these slots are marked
        // at positions 1 to 9.
        entry.slots[slot].long2.h8[0] = entry.slots[slot].long2.h8[1] = 0xDEADBEEF;
        for (int i = 0; i < 9; ++i) {
            entry.slots[slot].long2.h4[i] = mark(slot, i + 1);
        }
    }
    PmtTable& table = entry.slots[PRR_SLOT_8].table;
    // The two skip words get 1 and 2, below every mark, so each skip value is told apart from the
    // table's H4 values and from the other skip word.
    table.skip[0] = 0x0001;
    table.skip[1] = 0x0002;
    table.h8 = 0xDEADBEEF;
    for (int i = 0; i < 4; ++i) {
        table.h4[i] = mark(PRR_SLOT_8, i + 1);
    }
}

class EntryValuesTest : public ::testing::Test {
protected:
    // Each test gets a fresh context, and the tests count on entries they do not fill reading as
    // zero.
    std::unique_ptr<FlashContext> ctx = std::make_unique<FlashContext>();
};

TEST_F(EntryValuesTest, EachValueComesFromItsSlotAndPosition)
{
    // Only entry 2 is filled, and it is chosen through entryIndex, so every value must come
    // through the context's current entry.
    fillEntry(ctx->prm.entries[2]);
    ctx->entryIndex = 2;
    EntryValues v = entryValues(*ctx);

    struct Case {
        const char* name;
        uint16_t value;
        uint16_t expected;
    } cases[] = {
        {"commandGap", v.commandGap, mark(PRR_SLOT_0, 2)},
        {"dataReply", v.dataReply, mark(PRR_SLOT_0, 9)},
        {"blankStatus", v.blankStatus, mark(PRR_SLOT_2, 2)},
        {"blankRetries", v.blankRetries, mark(PRR_SLOT_2, 4)},
        {"eraseStatus", v.eraseStatus, mark(PRR_SLOT_3, 2)},
        {"eraseRetries", v.eraseRetries, mark(PRR_SLOT_3, 4)},
        {"programStatus", v.programStatus, mark(PRR_SLOT_4, 2)},
        {"programRetries", v.programRetries, mark(PRR_SLOT_4, 4)},
        {"programFinal", v.programFinal, mark(PRR_SLOT_4, 6)},
        {"verifyStatus", v.verifyStatus, mark(PRR_SLOT_5, 2)},
        {"verifyRetries", v.verifyRetries, mark(PRR_SLOT_5, 4)},
        {"securityStatus", v.securityStatus, mark(PRR_SLOT_6, 2)},
        {"securityRetries", v.securityRetries, mark(PRR_SLOT_6, 4)},
        {"securityFinal", v.securityFinal, mark(PRR_SLOT_6, 6)},
        {"checksumStatus", v.checksumStatus, mark(PRR_SLOT_7, 2)},
        {"sequenceTableSkip", v.sequenceTableSkip, 0x0001},
        {"dataTableSkip", v.dataTableSkip, 0x0002},
        {"tableSettle", v.tableSettle, mark(PRR_SLOT_8, 1)},
        {"tableStatus", v.tableStatus, mark(PRR_SLOT_8, 2)},
        {"tableRetries", v.tableRetries, mark(PRR_SLOT_8, 4)},
        {"idStatus", v.idStatus, mark(PRR_SLOT_11, 2)},
        {"frequencyStatus", v.frequencyStatus, mark(PRR_SLOT_12, 2)},
        {"frequencyRetries", v.frequencyRetries, mark(PRR_SLOT_12, 3)},
        {"openWaitClock", v.openWaitClock, mark(PRR_SLOT_15, 4)},
        {"openWaitPlain", v.openWaitPlain, mark(PRR_SLOT_15, 6)},
        {"resetStatus", v.resetStatus, mark(PRR_SLOT_15, 9)},
        {"resetRetries", v.resetRetries, mark(PRR_SLOT_15, 10)},
        {"pulseGap", v.pulseGap, mark(PRR_SLOT_15, 11)},
        {"firmware[0]", v.firmware[0], mark(PRR_SLOT_18, 1)},
        {"firmware[1]", v.firmware[1], mark(PRR_SLOT_18, 2)},
    };
    // Each failure carries the value's name, so a value read from the wrong slot or position is
    // named directly.
    for (const Case& c : cases) {
        EXPECT_EQ(c.value, c.expected) << c.name;
    }
}

TEST_F(EntryValuesTest, ExplicitIndexOverridesEntryIndex)
{
    fillEntry(ctx->prm.entries[7]);
    // Entry 0 stays unfilled, so the first call reads 0. The second call, with index 7, can only
    // get its mark through the explicit index.
    ctx->entryIndex = 0;
    EXPECT_EQ(entryValues(*ctx).commandGap, 0);
    EXPECT_EQ(entryValues(*ctx, 7).commandGap, mark(PRR_SLOT_0, 2));
}

TEST_F(EntryValuesTest, IndexOutsideTheEntriesGivesZeros)
{
    // All entries are filled, so a zero can only mean the index was refused, not that an empty
    // entry was read.
    for (int i = 0; i < PRR_MAX_ENTRIES; ++i) {
        fillEntry(ctx->prm.entries[i]);
    }
    // 8 and 9 are expected to lie past the last entry. INT_MIN is included because its negation
    // overflows int.
    for (int index : {8, 9, 1000, -2, std::numeric_limits<int>::min()}) {
        ctx->entryIndex = index;
        EntryValues v = entryValues(*ctx);
        EXPECT_EQ(v.commandGap, 0) << index;
        EXPECT_EQ(v.resetRetries, 0) << index;
        EXPECT_EQ(v.firmware[1], 0) << index;
        EXPECT_EQ(entryValues(*ctx, index).dataReply, 0) << index;
    }
}

TEST_F(EntryValuesTest, HighSpeedEntryBySignatureSlot)
{
    struct Case {
        uint8_t extcode, spec, devext;
        bool highSpeed;
    } cases[] = {
        {0x7F, 0x04, 0xFE, true},
        {0x7F, 0x04, 0x7C, false},
        {0x7F, 0x02, 0xFE, false},
        {0x4F, 0x04, 0xFE, false},
    };
    for (const Case& c : cases) {
        // Only slot 16 of entry 3 changes between cases. Each false case alters exactly one of the
        // three bytes of the true combination 0x7F, 0x04, 0xFE.
        PmtSignature& signature = ctx->prm.entries[3].slots[PRR_SLOT_16].signature;
        signature.extcode = c.extcode;
        signature.spec = c.spec;
        signature.devext = c.devext;
        EXPECT_EQ(isHighSpeedEntry(*ctx, 3), c.highSpeed)
            << std::hex << int(c.extcode) << ' ' << int(c.spec) << ' ' << int(c.devext);
    }
    // Indices outside the entries answer false.
    EXPECT_FALSE(isHighSpeedEntry(*ctx, 8));
    EXPECT_FALSE(isHighSpeedEntry(*ctx, -1));
}

TEST_F(EntryValuesTest, ClockTimeUsesTheSetupClock)
{
    ctx->setup.frequency = 5.0;
    ctx->setup.multiplyRate = 2.0;
    // 0x1003 is 100 x 10^3 = 100000 cycles. At 5 MHz x 2 = 10 MHz that is 10 ms; at 5 MHz x 0.5 =
    // 2.5 MHz it is 40 ms.
    EXPECT_EQ(clockMs(*ctx, 0x1003), 10u);
    ctx->setup.multiplyRate = 0.5;
    EXPECT_EQ(clockMs(*ctx, 0x1003), 40u);
    ctx->setup.frequency = 0.0; // never divides by zero
    EXPECT_EQ(clockMs(*ctx, 0x1003), 10000u);
}

} // namespace
} // namespace torv::protocol

namespace torv::protocol {
namespace {

// Waits from time codes are capped at two minutes, whatever the PRM file
// asks for; the entry's longest wait is still known before the cap, so that
// the connect can say that it was capped.
TEST(TimeCodeCap, ClockTimesAreCappedAndTheLongestWaitIsKnown)
{
    auto ctx = std::make_unique<FlashContext>();
    ctx->setup.frequency = 10.0;
    ctx->setup.multiplyRate = 1.0;
    struct Case {
        uint16_t code;
        uint32_t ms;
    } cases[] = {
        {0x2004, 200},           // 200 x 10^4 cycles at 10 MHz
        {0x1207, 120000},        // 120 x 10^7 cycles: exactly the cap
        {0x1217, kMaxTimeoutMs}, // 121 x 10^7: just above
        {0x9999, kMaxTimeoutMs}, // about a day
    };
    // Each code counts cycles of the 10 MHz clock. For example, 0x1217 is 1.21 x 10^9 cycles,
    // which is 121000 ms, one second over the cap.
    for (const Case& c : cases) {
        EXPECT_EQ(clockMs(*ctx, c.code), c.ms) << std::hex << c.code;
    }

    // With every value zero, the longest wait stays within the cap.
    EntryValues values{};
    EXPECT_LE(longestEntryTimeMs(*ctx, values), kMaxTimeoutMs);
    // A single status time of 0x9999, about 99900 s, lifts the longest wait above the cap, so
    // longestEntryTimeMs reports the uncapped value in 64 bits.
    values.eraseStatus = 0x9999;
    EXPECT_GT(longestEntryTimeMs(*ctx, values), uint64_t{kMaxTimeoutMs});
    // The values are cleared so that only the plain wait can lift the result above the cap.
    values = EntryValues{};
    values.openWaitPlain = 0x9999; // a plain time: 999 x 10^9 us
    EXPECT_GT(longestEntryTimeMs(*ctx, values), uint64_t{kMaxTimeoutMs});
}

} // namespace
} // namespace torv::protocol
