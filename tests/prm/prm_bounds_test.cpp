// Bounds a file can exceed: the reader cuts or rejects, and never writes
// outside the record or its tables.
#include "tests/prm/prm_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace torv::test {
namespace {

// PrmFiles reads PRM text; read gives a result that is empty when the read fails, else the parsed
// record.
class PrmBounds : public ::testing::Test {
protected:
    PrmFiles files;
};

// A table line of `count` bytes, each `value`.
std::string tableLine(int count, const char* value)
{
    std::string line = "T:";
    for (int i = 0; i < count; ++i) {
        line += value;
    }
    return line;
}

// A PMT line's entry must be 0..7: headers numbered 8 or -1 fail the read, as does a PMT line
// after a bare [PRC] that follows [DTable 100].
TEST_F(PrmBounds, PmtLinesOutsideEntries0To7FailTheRead)
{
    EXPECT_FALSE(files.read(crlf({"[PRC 8]", "PMT 00 12 00 0001 0002"})));
    EXPECT_FALSE(files.read(crlf({"[PRC -1]", "PMT 00 12 00 0001 0002"})));
    EXPECT_FALSE(files.read(crlf({"[DTable 100]", "[PRC]", "PMT 00 10 00 10 7F 04 FE"})));
    // Type 9 has no slot anywhere, but an entry number outside the record
    // fails it like any other PMT line.
    EXPECT_FALSE(files.read(crlf({"[PRC 8]", "PMT 00 09 00"})));
    auto seventh = files.read(crlf({"[PRC 7]", "PMT 00 12 00 0001 0002"}));
    ASSERT_TRUE(seventh);
    // Entry 7 is the last valid one; the second word 0002 lands in h4[1].
    EXPECT_EQ(seventh->entries[7].slots[PRR_SLOT_18].words.h4[1], 2);
}

TEST_F(PrmBounds, EntryCountStaysWithin1To8)
{
    struct Case {
        std::string text;
        int32_t entryCount;
    };
    // The header number sets entryCount clamped to 1..8, even past the 32-bit range: 9 and
    // 99999999999999 give 8, -1 gives 1.
    const Case cases[] = {
        {crlf({"[DTable 9]"}), 8}, {crlf({"[PRC 2147483647]"}), 8},     {crlf({"[PRC 99999999999999]"}), 8},
        {crlf({"[PRC -1]"}), 1},   {crlf({"[STable -2147483648]"}), 1},
    };
    for (const Case& c : cases) {
        auto r = files.read(c.text);
        ASSERT_TRUE(r) << c.text;
        EXPECT_EQ(r->entryCount, c.entryCount) << c.text;
    }
}

TEST_F(PrmBounds, TableLinesOutsideTables0To7AreDropped)
{
    // Table lines under table 8 or -1 are ignored, so both table arrays stay all zero, and
    // sumValue and deviceFlags show that nothing was written past them.
    auto r = files.read(crlf({"[STable 8]", tableLine(100, "AA"), "[DTable -1]", tableLine(100, "BB")}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->entryCount, 1); // the last number was -1
    std::vector<uint8_t> zeros(sizeof r->sequenceTables, 0);
    EXPECT_EQ(std::memcmp(r->sequenceTables, zeros.data(), zeros.size()), 0);
    std::vector<uint8_t> dataZeros(sizeof r->dataTables, 0);
    EXPECT_EQ(std::memcmp(r->dataTables, dataZeros.data(), dataZeros.size()), 0);
    EXPECT_EQ(r->sumValue, 0u);
    EXPECT_EQ(r->deviceFlags, 0u);
}

TEST_F(PrmBounds, TableBytesPastTheEndAreDropped)
{
    auto r = files.read(crlf({
        "[STable 0]",
        tableLine(100, "11"),
        tableLine(30, "12"), // 130 bytes
        "[DTable 7]",
        tableLine(120, "21"),
        tableLine(120, "22"),
        tableLine(120, "23"),
        tableLine(10, "24"),
        "[STable 7]",
        tableLine(121, "31"),
    }));
    ASSERT_TRUE(r);
    // The expectations imply 120 bytes per sequence table: after the 100 bytes of 0x11, only 20 of
    // the 30 bytes of 0x12 fit, and byte 121 of table 7 is dropped. Data table 7 holds 360 bytes,
    // the three 120-byte lines, so the 10 bytes of 0x24 are dropped.
    EXPECT_EQ(r->sequenceTables[0][99], 0x11);
    EXPECT_EQ(r->sequenceTables[0][119], 0x12);
    EXPECT_EQ(r->sequenceTables[1][0], 0x00); // the next table is untouched
    EXPECT_EQ(r->dataTables[7][359], 0x23);
    EXPECT_EQ(r->sequenceTables[7][119], 0x31);
    EXPECT_EQ(r->dataTables[0][0], 0x00);
    EXPECT_EQ(r->sumValue, 0u); // the field after the last data table
}

TEST_F(PrmBounds, LongTextsAreCutToTheirFields)
{
    std::string longText(130, 'x');
    auto r = files.read(crlf({"FFVER " + longText, "FNAME " + longText + " 0413 " + std::string(20, 'y'),
                              "OPTSET 01 02 " + longText, "OPTSET 01 02 a " + longText}));
    ASSERT_TRUE(r);
    // Each text is cut to its field: 5 characters for FFVER, 127 for the FNAME text, 11 for its
    // suffix, 127 for the second OPTSET text.
    EXPECT_EQ(std::strlen(r->ffverText), 5u);
    EXPECT_EQ(std::strlen(r->fnameText), 127u);
    EXPECT_EQ(std::strlen(r->fnameSuffix), 11u);
    EXPECT_STREQ(r->optsetText1, "a");
    EXPECT_EQ(std::strlen(r->optsetText2), 127u);
    // prmVersion, read from FNAME's 0413, still holds 0x0413, so neither cut text spilled into it.
    EXPECT_EQ(r->prmVersion, 0x0413); // the field between two cut texts
    auto first = files.read(crlf({"OPTSET 01 02 " + longText}));
    ASSERT_TRUE(first);
    // With no second text on the line, the first OPTSET text is cut to 125 characters.
    EXPECT_EQ(std::strlen(first->optsetText1), 125u);
    EXPECT_EQ(first->optsetText2[0], '\0');
}

TEST_F(PrmBounds, BlockAndAreaCounts)
{
    struct Case {
        const char* line;
        bool ok;
    };
    // BLKNUM and ARANUM must lie in 0..256 or the read fails; text without digits reads as 0.
    const Case cases[] = {
        {"BLKNUM -1", false},         {"BLKNUM -2147483648", false}, {"BLKNUM 257", false},
        {"BLKNUM 2147483647", false}, {"BLKNUM 99999999999", false}, {"ARANUM -5", false},
        {"ARANUM 1000000", false},    {"BLKNUM 256", true},          {"ARANUM 256", true},
        {"BLKNUM 0", true},           {"BLKNUM abc", true}, // DEC of no digits: 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<bool>(files.read(crlf({c.line}))), c.ok) << c.line;
    }

    // A block's start is one past the previous block's end: 000FFF for block 0 gives block 1 start
    // 0x1000, and block 254's unset end gives block 255 start 1.
    auto full = files.read(crlf({"BLKNUM 256", "BLK 255 FFFFFF", "BLK 0 000FFF"}));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->blockTable[255].number, 255);
    EXPECT_EQ(full->blockTable[255].start, 1u);
    EXPECT_EQ(full->blockTable[1].start, 0x1000u);
}

TEST_F(PrmBounds, HugeAddressesAndNumbersAreHeld)
{
    // An end of FFFFFFFFFF is held as 0xFFFFFFFF, and block 0's end of FFFFFFFF plus one wraps
    // block 1's start to 0. The FLMD line expects 0xFF as its code.
    auto r = files.read(crlf({"BLKNUM 2", "BLK 1 FFFFFFFFFF", "BLK 0 FFFFFFFF", "FLMD FFFFFFFFFFFF 3"}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->blockTable[1].end, 0xFFFFFFFFu);
    EXPECT_EQ(r->blockTable[1].start, 0u); // wraps as a 32-bit address
    EXPECT_EQ(r->flmd[3].flmdCode, 0xFF);
}

TEST_F(PrmBounds, BinaryGarbageIsReadSafely)
{
    std::string text;
    // (i*131+7)&0xFF runs through every byte value; the read may fail, but a record it returns
    // must keep entryCount within 1..8.
    for (int i = 0; i < 4096; ++i) {
        text += static_cast<char>((i * 131 + 7) & 0xFF);
    }
    text += "\r\n";
    auto r = files.read(text);
    // Whatever the outcome, the record (if any) stays within its bounds.
    if (r) {
        EXPECT_GE(r->entryCount, 1);
        EXPECT_LE(r->entryCount, 8);
    }
    std::string withNul =
        std::string("DBGSET 12\0 34", 13) + "\r\n" + std::string("\0DBGSET 56", 10) + "\r\n";
    auto nul = files.read(withNul);
    ASSERT_TRUE(nul);
    EXPECT_EQ(nul->dbgsetValue, 0x12); // a NUL ends a line's text
}

} // namespace
} // namespace torv::test
