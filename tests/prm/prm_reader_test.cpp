// The PRM file grammar: lines, sections, the shared current number, keyword
// lines, table lines and the rules that fail a read.
#include "tests/prm/prm_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace torv::test {
namespace {

class PrmReader : public ::testing::Test {
protected:
    PrmFiles files;
};

// ---------------------------------------------------------------------------
// Lines

TEST_F(PrmReader, LinesEndOnlyAtCrLf)
{
    // A lone LF does not end a line: the LF ends the token and the rest is
    // not read as a line of its own.
    auto r = files.read("FFVER AB\nDBGSET 12\r\nTYPSET 7F\r\n");
    ASSERT_TRUE(r);
    EXPECT_STREQ(r->ffverText, "AB");
    EXPECT_EQ(r->dbgsetValue, 0);
    EXPECT_EQ(r->typsetCode, 0x7F);
}

TEST_F(PrmReader, FinalLineWithoutCrLfIsNotRead)
{
    auto lost = files.read("FFVER AB\r\nDBGSET 12");
    ASSERT_TRUE(lost);
    EXPECT_STREQ(lost->ffverText, "AB");
    EXPECT_EQ(lost->dbgsetValue, 0);
    auto kept = files.read("FFVER AB\r\nDBGSET 12\r\n");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->dbgsetValue, 0x12);
}

TEST_F(PrmReader, LongStretchesAreCutInto255CharacterPieces)
{
    // 253 characters before CR LF is still one line.
    std::string line253 = "FFVER AB" + std::string(253 - 8, ' ');
    auto whole = files.read(line253 + "\r\nDBGSET 12\r\n");
    ASSERT_TRUE(whole);
    EXPECT_STREQ(whole->ffverText, "AB");
    EXPECT_EQ(whole->dbgsetValue, 0x12);

    // 255 characters without CR LF: the next piece starts a line.
    std::string piece = "FFVER AB" + std::string(255 - 8, ' ');
    auto cut = files.read(piece + "DBGSET 12\r\n");
    ASSERT_TRUE(cut);
    EXPECT_STREQ(cut->ffverText, "AB");
    EXPECT_EQ(cut->dbgsetValue, 0x12);

    // A 254-character line: its LF opens the next piece, whose first token
    // then is no keyword.
    std::string line254 = "FFVER AB" + std::string(254 - 8, ' ');
    auto shifted = files.read(line254 + "\r\nDBGSET 12\r\nTYPSET 33\r\n");
    ASSERT_TRUE(shifted);
    EXPECT_STREQ(shifted->ffverText, "AB");
    EXPECT_EQ(shifted->dbgsetValue, 0);
    EXPECT_EQ(shifted->typsetCode, 0x33);
}

TEST_F(PrmReader, CommentsBlankLinesAndIndentation)
{
    auto r = files.read(crlf({
        ";DBGSET 11",    // a comment
        "   \t ",        // blank
        "",              // empty
        "  ;DBGSET 22",  // indented: an unknown keyword in a keyword section
        "\t  TYPSET 33", // indentation is skipped
        "FFVER AB ; DBGSET 44",
    }));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->dbgsetValue, 0);
    EXPECT_EQ(r->typsetCode, 0x33);
    EXPECT_STREQ(r->ffverText, "AB");
}

TEST_F(PrmReader, KeywordsAreCaseSensitiveAndEndAtEqualsBlankOrTab)
{
    struct Case {
        std::string line;
        uint8_t expected;
    };
    const Case cases[] = {
        {"DBGSET=5A", 0x5A},    {"DBGSET = 5A", 0x5A}, {"DBGSET\t5A", 0x5A},
        {"DBGSET 5A 77", 0x5A}, {"dbgset 5A", 0},      {"DBGSETX 5A", 0},
        {"DBGSET=5A,6B", 0},    {"DBGSET 5AB", 0},     {"DBGSET;5A", 0},
    };
    for (const Case& c : cases) {
        auto r = files.read(crlf({c.line}));
        ASSERT_TRUE(r) << c.line;
        EXPECT_EQ(r->dbgsetValue, c.expected) << c.line;
    }
}

// ---------------------------------------------------------------------------
// Sections and the current number

TEST_F(PrmReader, EntryCountFollowsTheLastNumberedHeader)
{
    struct Case {
        std::string text;
        int32_t entryCount;
    };
    const Case cases[] = {
        {crlf({"[KestraneParameterFile]", "FFVER AB"}), 1},
        {crlf({"[PRC 0]", "[DTable 5]"}), 6},
        {crlf({"[PRC 3]", "[PRC 1]"}), 2},
        {crlf({"[Commands 2]"}), 3},
        {crlf({"[STable 4]", "[CustomerSetting]"}), 5},
        {crlf({"[PRC 2]", "[PRC]"}), 3},  // no number: unchanged
        {crlf({"[PRC 2]", "[PRC ]"}), 3}, // no number: unchanged
        {crlf({"[PRC 2]", "[PRC1]"}), 3}, // an unknown header
        {crlf({"[PRC 1 ]"}), 2},
        {crlf({"[PRC\t 1\t]"}), 2},
        {crlf({"[PRC 1 extra]"}), 2},
        {crlf({"  [PRC 4]"}), 5},
        {crlf({"[prc 4]"}), 1}, // names are case-sensitive
        {crlf({"[PRC 7]"}), 8},
    };
    for (const Case& c : cases) {
        auto r = files.read(c.text);
        ASSERT_TRUE(r) << c.text;
        EXPECT_EQ(r->entryCount, c.entryCount) << c.text;
    }
}

TEST_F(PrmReader, PmtLinesGoToTheEntryOfTheCurrentNumber)
{
    auto r = files.read(crlf({
        "PMT 00 12 00 0001 0002", // before any header: entry 0
        "[PRC 2]", "PMT 00 12 00 2001 2002",
        "[DTable 1]", // the number is shared by all numbered sections
        "[CustomerSetting]", "PMT 00 12 00 1001 1002",
        "[PRC3]",                 // unknown header: mode and number unchanged
        "PMT 00 11 00 1111 1112", // type 0x11 = 17
    }));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->entries[0].slots[PRR_SLOT_18].words.h4[0], 0x0001);
    EXPECT_EQ(r->entries[2].slots[PRR_SLOT_18].words.h4[1], 0x2002);
    EXPECT_EQ(r->entries[1].slots[PRR_SLOT_18].words.h4[0], 0x1001);
    EXPECT_EQ(r->entries[1].slots[PRR_SLOT_17].words.h4[1], 0x1112);
    EXPECT_EQ(r->entryCount, 2);
}

TEST_F(PrmReader, SectionModes)
{
    auto r = files.read(crlf({
        "[Boot]",
        "BLKNUM 4", // boot lines are read as bytes and dropped
        "T:0102",
        "[EOF]",
        "DBGSET 12", // lines after [EOF] are read as keyword lines
        "[Unknown]", // unknown header: still keyword lines
        "TYPSET 34",
        "[STable 0]",
        "T:0A0B",
        "[Unknown]", // unknown header: still table lines
        "T:0C",
        "[RangeSetting]",
        "BLKNUM 2",
    }));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->dbgsetValue, 0x12);
    EXPECT_EQ(r->typsetCode, 0x34);
    EXPECT_EQ(r->blockCount, 2);
    EXPECT_EQ(r->sequenceTables[0][0], 0x0A);
    EXPECT_EQ(r->sequenceTables[0][1], 0x0B);
    EXPECT_EQ(r->sequenceTables[0][2], 0x0C);
}

// ---------------------------------------------------------------------------
// Table lines

TEST_F(PrmReader, TableLinesArePairsOfHexDigitsAfterTwoCharacters)
{
    auto r = files.read(crlf({
        "[STable 1]",
        "T:0102",
        "  S=a0B1", // indent, then two skipped characters
        "T:01 02",  // " 0" is skipped, the lone "2\r" is no byte
        "T:zz03",   // a pair with another character is skipped
        "  ;x0405", // an indented comment is table data here
        ";:0607",   // a comment in the first column is not
        "T:0",      // no whole pair
        "T",        // shorter than the skipped characters
        "[DTable 1]",
        "D:FF",
        "[STable 1]", // a new header starts the counter again
        "T:EE",
    }));
    ASSERT_TRUE(r);
    const uint8_t expected[] = {0xEE, 0x02, 0xA0, 0xB1, 0x01, 0x03, 0x04, 0x05, 0x00};
    for (size_t i = 0; i < sizeof expected; ++i) {
        EXPECT_EQ(r->sequenceTables[1][i], expected[i]) << "byte " << i;
    }
    EXPECT_EQ(r->dataTables[1][0], 0xFF);
    EXPECT_EQ(r->dataTables[1][1], 0x00);
    EXPECT_EQ(r->sequenceTables[0][0], 0x00);
}

// ---------------------------------------------------------------------------
// Keyword rules

TEST_F(PrmReader, FfverAndFname)
{
    auto r = files.read(crlf({"FFVER 1.2345", "FNAME KT7F0128 0413 ABCDEFGHIJKLMNOP"}));
    ASSERT_TRUE(r);
    EXPECT_STREQ(r->ffverText, "1.234"); // cut to 5 characters
    EXPECT_STREQ(r->fnameText, "KT7F0128");
    EXPECT_EQ(r->prmVersion, 0x0413);
    EXPECT_STREQ(r->fnameSuffix, "ABCDEFGHIJK"); // cut to 11 characters
}

TEST_F(PrmReader, FnameSetsTheVersionFlagFrom0413)
{
    struct Case {
        std::string text;
        uint16_t version;
        bool flag;
    };
    const Case cases[] = {
        {crlf({"FNAME N 0413 S"}), 0x0413, true},
        {crlf({"FNAME N 0412 S"}), 0x0412, false},
        {crlf({"FNAME N FFFF S"}), 0xFFFF, true}, // compared unsigned
        {crlf({"FNAME N 413 S"}), 0, false},      // wrong width: not taken
        // The test runs on every FNAME line, also when its value was not taken.
        {crlf({"FNAME N 0500 S", "FNAME M 500 S"}), 0x0500, true},
    };
    for (const Case& c : cases) {
        auto r = files.read(c.text);
        ASSERT_TRUE(r) << c.text;
        EXPECT_EQ(r->prmVersion, c.version) << c.text;
        EXPECT_EQ((r->deviceFlags & PRR_FLAG_PRM_VERSION_4) != 0, c.flag) << c.text;
    }
}

TEST_F(PrmReader, FlmdEntries)
{
    auto r = files.read(crlf({"FLMD 1A3 2 0500", "FLMD 7 F", "FLMD 12 0 12"}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->flmd[2].flmdPresent, 1);
    EXPECT_EQ(r->flmd[2].flmdCode, 0xA3); // low byte of the first value
    EXPECT_EQ(r->flmd[2].flmdIndex, 2);
    EXPECT_FLOAT_EQ(r->flmd[2].flmdValue, 5.0f);
    EXPECT_EQ(r->flmd[15].flmdPresent, 1);
    EXPECT_EQ(r->flmd[15].flmdCode, 7);
    EXPECT_FLOAT_EQ(r->flmd[15].flmdValue, 0.0f); // missing third value
    EXPECT_EQ(r->flmd[0].flmdCode, 0x12);
    EXPECT_FLOAT_EQ(r->flmd[0].flmdValue, 0.0f); // wrong width
    EXPECT_EQ(r->flmd[1].flmdPresent, 0);
}

TEST_F(PrmReader, BlockAndAreaStartsFollowThePreviousEnd)
{
    auto r = files.read(crlf({
        "BLKNUM 3",
        "BLK 2 3FFF", // any order
        "BLK 0 0FFF",
        "BLK 1 1FFF",
        "ARANUM 2",
        "ARA 1 FFFF",
        "ARA 0 7FFF",
    }));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->blockCount, 3);
    ASSERT_NE(r->blockTable, nullptr);
    const uint32_t starts[] = {0x0000, 0x1000, 0x2000};
    const uint32_t ends[] = {0x0FFF, 0x1FFF, 0x3FFF};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r->blockTable[i].number, i);
        EXPECT_EQ(r->blockTable[i].start, starts[i]);
        EXPECT_EQ(r->blockTable[i].end, ends[i]);
    }
    ASSERT_EQ(r->areaCount, 2);
    EXPECT_EQ(r->areaTable[0].start, 0u);
    EXPECT_EQ(r->areaTable[0].end, 0x7FFFu);
    EXPECT_EQ(r->areaTable[1].start, 0x8000u);
    EXPECT_EQ(r->areaTable[1].end, 0xFFFFu);
}

TEST_F(PrmReader, BlockTableEdgeCases)
{
    auto r = files.read(crlf({
        "BLKNUM 2",
        "BLK 0",      // missing end address: 0
        "ARA 0 FFFF", // no area table yet: ignored
        "ARANUM 0",   // a count of 0 leaves the table absent
    }));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->blockTable[0].end, 0u);
    EXPECT_EQ(r->blockTable[1].start, 1u); // previous end + 1, also for an unset entry
    EXPECT_EQ(r->areaCount, 0);
    EXPECT_EQ(r->areaTable, nullptr);

    auto missing = files.read(crlf({"BLKNUM"}));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->blockCount, 0);
    EXPECT_EQ(missing->blockTable, nullptr);
}

TEST_F(PrmReader, RepeatedBlknumReplacesTheTable)
{
    // The earlier table is released (the sanitizer run checks for the leak).
    auto r = files.read(crlf({"BLKNUM 4", "BLK 3 0FFF", "BLKNUM 2", "BLK 1 1FFF", "ARANUM 3", "ARANUM 1"}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->blockCount, 2);
    EXPECT_EQ(r->blockTable[0].end, 0u); // fresh table
    EXPECT_EQ(r->blockTable[1].end, 0x1FFFu);
    EXPECT_EQ(r->areaCount, 1);
}

TEST_F(PrmReader, TypsetOptsetRansetDbgsetSum)
{
    auto r = files.read(crlf({
        "TYPSET 01 0250 020000000 A1 B2 42 012500000 123456 ABCDEF 7FXXXX 3 31",
        "OPTSET 0F 17 first-text second-text",
        "RANSET 001000000 002000000 003000000 004000000 27 0100 0200 0300 0400",
        "DBGSET C3",
        "SUM 89ABCDEF",
    }));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->typsetCode, 0x01);
    EXPECT_FLOAT_EQ(r->defaultMultiplyRate, 2.5f);
    EXPECT_DOUBLE_EQ(r->typsetClock, 20.0);
    EXPECT_EQ(r->typsetByte4, 0xA1);
    EXPECT_EQ(r->typsetByte5, 0xB2);
    EXPECT_DOUBLE_EQ(r->typsetDecimal, 42.0);
    EXPECT_DOUBLE_EQ(r->defaultFrequency, 12.5);
    EXPECT_EQ(r->typsetAddress1, 0x123456u);
    EXPECT_EQ(r->typsetAddress2, 0xABCDEFu);
    EXPECT_EQ(r->typsetByte10, 0x7F);
    EXPECT_EQ(r->defaultStartBlock, 3);
    EXPECT_EQ(r->defaultEndBlock, 31);
    EXPECT_EQ(r->optsetByte1, 0x0F);
    EXPECT_EQ(r->optionBits, 0x17);
    EXPECT_STREQ(r->optsetText1, "first-text");
    EXPECT_STREQ(r->optsetText2, "second-text");
    EXPECT_DOUBLE_EQ(r->ranset1, 1.0);
    EXPECT_DOUBLE_EQ(r->ranset2, 2.0);
    EXPECT_DOUBLE_EQ(r->ranset3, 3.0);
    EXPECT_DOUBLE_EQ(r->ranset4, 4.0);
    EXPECT_EQ(r->supportedCommands, 0x27);
    EXPECT_DOUBLE_EQ(r->ranset6, 1.0);
    EXPECT_DOUBLE_EQ(r->ranset7, 2.0);
    EXPECT_DOUBLE_EQ(r->ranset8, 3.0);
    EXPECT_DOUBLE_EQ(r->ranset9, 4.0);
    EXPECT_EQ(r->dbgsetValue, 0xC3);
    EXPECT_EQ(r->sumValue, 0x89ABCDEFu);
}

TEST_F(PrmReader, WrongWidthTokensLeaveFieldsAndTheNextTokenGoesOn)
{
    auto r = files.read(crlf({
        "TYPSET 1 0250 20000000 A1",                                    // H2 and D9 of the wrong width
        "TYPSET = ; 99 0300",                                           // nothing after the comment
        "TYPSET 02 0400 020000000 B1 C1 10 001000000 000001 000002 7F", // byte 10 needs six characters
    }));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->typsetCode, 0x02);
    EXPECT_FLOAT_EQ(r->defaultMultiplyRate, 4.0f);
    EXPECT_EQ(r->typsetByte4, 0xB1);
    EXPECT_EQ(r->typsetByte10, 0);

    auto first = files.read(crlf({"TYPSET 1 0250 20000000 A1"}));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->typsetCode, 0);
    EXPECT_FLOAT_EQ(first->defaultMultiplyRate, 2.5f);
    EXPECT_DOUBLE_EQ(first->typsetClock, 0.0);
    EXPECT_EQ(first->typsetByte4, 0xA1);
}

TEST_F(PrmReader, Volset)
{
    auto plain = files.read(crlf({"VOLSET 0500 0330 0001 0002 0003 0004 0005 0006 0007 0250"}));
    ASSERT_TRUE(plain);
    EXPECT_DOUBLE_EQ(plain->volset1, 5.0);
    EXPECT_DOUBLE_EQ(plain->volset2, 3.3);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(plain->volsetWords[i], i + 1);
    }
    EXPECT_DOUBLE_EQ(plain->volset10, 2.5);

    // 9999 copies the first value of entry 0's type-21 slot as it stands.
    const std::string words = " 0001 0002 0003 0004 0005 0006 0007";
    auto copied = files.read(crlf({"PMT 00 15 00 0450 0001", "VOLSET 0500 0330" + words + " 9999"}));
    ASSERT_TRUE(copied);
    EXPECT_DOUBLE_EQ(copied->volset10, 4.5);
    auto early = files.read(crlf({"VOLSET 0500 0330" + words + " 9999", "PMT 00 15 00 0450 0001"}));
    ASSERT_TRUE(early);
    EXPECT_DOUBLE_EQ(early->volset10, 0.0);
    // Only entry 0 counts.
    auto other =
        files.read(crlf({"[PRC 1]", "PMT 00 15 00 0450 0001", "VOLSET 0500 0330" + words + " 9999"}));
    ASSERT_TRUE(other);
    EXPECT_DOUBLE_EQ(other->volset10, 0.0);
}

TEST_F(PrmReader, AcceptedKeywordsAndUnknownOnes)
{
    auto r = files.read(crlf({"FVCHK 1 2 3", "RESPRC", "NOSUCH 1 2", "X", "DBGSET 01"}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->dbgsetValue, 0x01);
}

// ---------------------------------------------------------------------------
// Flag rules

TEST_F(PrmReader, DeviceFlagRules)
{
    struct Case {
        std::string signature; // vendor extcode spec devext
        uint32_t flags;
    };
    const Case cases[] = {
        {"10 7F 04 FE", PRR_FLAG_EXTENDED_SIGNATURE},
        {"10 7F 04 7C", PRR_FLAG_EXTENDED_SIGNATURE},
        {"10 7F 02 00", PRR_FLAG_EXTENDED_SIGNATURE},
        {"10 7F 01 FE", PRR_FLAG_EXTENDED_SIGNATURE},
        {"10 7F 01 7C", 0},
        {"10 7F 03 FE", 0},
        {"10 7E 04 FE", 0},
        {"10 EF 40 00", PRR_FLAG_EXTCODE_40},
        {"10 4F 40 00", PRR_FLAG_EXTCODE_40},
        {"10 4F 41 00", 0},
    };
    for (const Case& c : cases) {
        auto r = files.read(crlf({"PMT 00 10 00 " + c.signature}));
        ASSERT_TRUE(r) << c.signature;
        EXPECT_EQ(r->deviceFlags, c.flags) << c.signature;
    }
}

TEST_F(PrmReader, FlagRulesLookOnlyAtCountedEntries)
{
    auto r = files.read(crlf({"[PRC 1]", "PMT 00 10 00 10 7F 04 FE", "[PRC 0]"}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->entryCount, 1);
    EXPECT_EQ(r->deviceFlags, 0u);
}

TEST_F(PrmReader, SupportedCommandsBit5SetsTheMaskAndGeometryFlags)
{
    auto r = files.read(crlf(
        {"FNAME N 0413 S", "PMT 00 10 00 10 4F 40 00", "RANSET 001000000 002000000 003000000 004000000 20"}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->deviceFlags,
              PRR_FLAG_PRM_VERSION_4 | PRR_FLAG_EXTCODE_40 | PRR_FLAG_MASK_NAME | PRR_FLAG_NO_GEOMETRY);
}

// ---------------------------------------------------------------------------
// Reads that fail

TEST_F(PrmReader, RulesThatFailTheRead)
{
    struct Case {
        const char* why;
        std::string text;
    };
    const Case cases[] = {
        {"PMT type 10", crlf({"PMT 00 0A 00"})},
        {"PMT type 22", crlf({"PMT 00 16 00"})},
        {"PMT type above 22", crlf({"PMT 00 40 00"})},
        {"PMT type FF", crlf({"PMT 00 FF 00"})},
        {"PMT without a type", crlf({"PMT 00"})},
        {"PMT type of the wrong width", crlf({"PMT 00 010 00"})},
        {"PMT lead FF", crlf({"PMT FF 10 00"})},
        {"PMT without values", crlf({"PMT=;00 10 00"})},
        {"FLMD index 16", crlf({"FLMD 1 10"})},
        {"FLMD index FF", crlf({"FLMD 1 FF"})},
        {"FLMD without index", crlf({"FLMD 1"})},
        {"BLK before BLKNUM", crlf({"BLK 0 0FFF"})},
        {"BLK after BLKNUM 0", crlf({"BLKNUM 0", "BLK 0 0FFF"})},
        {"BLK number equal to the count", crlf({"BLKNUM 2", "BLK 2 0FFF"})},
        {"BLK number 65535", crlf({"BLKNUM 2", "BLK 65535 0FFF"})},
        {"BLK negative number", crlf({"BLKNUM 2", "BLK -1 0FFF"})},
        {"BLK without number", crlf({"BLKNUM 2", "BLK ; 0 0FFF"})},
        {"ARA number beyond the count", crlf({"ARANUM 1", "ARA 1 0FFF"})},
        {"failure after good lines",
         crlf({"BLKNUM 2", "BLK 0 0FFF", "FFVER 1", "PMT 00 0A 00", "DBGSET 12"})},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(files.read(c.text)) << c.why;
    }
}

TEST_F(PrmReader, MissingOrUnreadableFileFails)
{
    EXPECT_EQ(PRRReadPRM(files.dir().file("absent.prm").c_str(), 0), nullptr);
    EXPECT_EQ(PRRReadPRM(files.dir().path().c_str(), 0), nullptr); // a directory
    EXPECT_EQ(PRRReadPRM(nullptr, 0), nullptr);
    PRRFreePRM(nullptr); // ignored
}

TEST_F(PrmReader, EmptyFileGivesOneEntryAndZeroFields)
{
    auto r = files.read("");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->entryCount, 1);
    EXPECT_EQ(r->deviceFlags, 0u);
    EXPECT_EQ(r->blockTable, nullptr);
    for (uint8_t b : r->sequenceTables[0]) {
        ASSERT_EQ(b, 0);
    }
}

} // namespace
} // namespace torv::test
