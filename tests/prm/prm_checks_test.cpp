// The PRM file checksum (CRC-32/MPEG-2 over the significant text, then SUM)
// and the device support check.
#include "control/files/prm_checksum.h"
#include "control/files/prm_lines.h"
#include "tests/prm/prm_text.h"
#include "tests/support/prm_builder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace torv::test {
namespace {

// Formats a value as the eight upper-case hex digits a SUM= line carries, zero-padded, so 0x42
// gives 00000042 and the text round-trips through the checksum line reader.
std::string hex8(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

class PrmChecksum : public ::testing::Test {
protected:
    // The expected checksum is process-wide state that every read of a checksum section overwrites
    // and that survives between reads, so each test starts from 0 to keep earlier tests from
    // leaking into it.
    void SetUp() override { prm::setExpectedChecksum(0); }

    // Reads the file (which sets the expected checksum) and checks it.
    int32_t readAndCheck(const std::string& text)
    {
        std::string path = files.write(text);
        // The read has to come before the check, because PRRChecksumPRM compares the file's CRC
        // with whatever value the last read stored; the record itself is freed when PrmPtr leaves
        // scope, and the result is 1 on a match and 0 otherwise.
        PrmPtr record(PRRReadPRM(path.c_str(), 0));
        EXPECT_TRUE(record);
        return PRRChecksumPRM(path.c_str(), 0);
    }

    PrmFiles files;
};

TEST_F(PrmChecksum, CrcIsMpeg2)
{
    // This is the published check value of CRC-32/MPEG-2 (start 0xFFFFFFFF, no reflection, no
    // final xor); feeding nothing returns the start value, which is why a file with no significant
    // text hashes to the CRC of SUM alone.
    EXPECT_EQ(prm::crcFeed(0xFFFFFFFFu, "123456789"), 0x0376E6E7u);
    EXPECT_EQ(prm::crcFeed(0xFFFFFFFFu, ""), 0xFFFFFFFFu);
}

TEST_F(PrmChecksum, SignificantCharactersThenSum)
{
    // RANSET = 001 002 ; note contributes RANSET001002; a file without a
    // checksum section is hashed to its end and followed by SUM.
    std::string path = files.write(crlf({"RANSET = 001 002 ; note"}));
    prm::setExpectedChecksum(0xA6814F60u); // CRC-32/MPEG-2 of "RANSET001002SUM"
    EXPECT_EQ(PRRChecksumPRM(path.c_str(), 0), 1);
    prm::setExpectedChecksum(0xA6814F61u);
    // Only an exact match gives 1; a sum one above the right value already fails.
    EXPECT_EQ(PRRChecksumPRM(path.c_str(), 0), 0);
}

TEST_F(PrmChecksum, EmptyFileAndUnreadableFiles)
{
    // Empty and comment-only files add no significant characters, so the value they must match is
    // the CRC of just SUM.
    prm::setExpectedChecksum(prm::crcFeed(0xFFFFFFFFu, "SUM"));
    EXPECT_EQ(PRRChecksumPRM(files.write("").c_str(), 0), 1);
    EXPECT_EQ(PRRChecksumPRM(files.write(crlf({"; only a comment", " \t"})).c_str(), 0), 1);
    // A missing file, a directory and a null path all give 0 rather than a match.
    EXPECT_EQ(PRRChecksumPRM(files.dir().file("absent.prm").c_str(), 0), 0);
    EXPECT_EQ(PRRChecksumPRM(files.dir().path().c_str(), 0), 0); // a directory
    EXPECT_EQ(PRRChecksumPRM(nullptr, 0), 0);
}

TEST_F(PrmChecksum, WhatChangesTheCrcAndWhatDoesNot)
{
    const std::vector<std::string> base = {"[KestraneParameterFile]",
                                           "FNAME KT7F0128 0413 A",
                                           "[PRC 0]",
                                           "PMT 00 10 00 10 7F 04 FE 7F 7F 07",
                                           "[STable 0]",
                                           "T:0102"};
    std::string baseText;
    for (const auto& line : base) {
        baseText += line + "\r\n";
    }
    // The header line is hashed too, so the reference sum covers the base lines plus [CHECKSUM];
    // every case below is appended the same header and this same SUM.
    const std::string sum = hex8(prmFileCrc(baseText + "[CHECKSUM]\r\n"));

    struct Case {
        const char* what;
        std::vector<std::string> lines;
        // True when the case's significant text equals base's, so its check must return 1; false
        // when it must return 0.
        bool same;
    };
    const Case cases[] = {
        {"unchanged", base, true},
        {"blanks, tabs and =",
         {" [KestraneParameterFile]", "FNAME=KT7F0128\t0413  A", "\t[PRC   0]",
          "PMT = 00 10\t00 10 7F 04 FE 7F 7F 07", "[STable 0 ]", "T:01 02"},
         true},
        {"comments and blank lines",
         {"; header", "[KestraneParameterFile]", "", "FNAME KT7F0128 0413 A ; name", "  ", "[PRC 0]",
          "PMT 00 10 00 10 7F 04 FE 7F 7F 07", ";", "[STable 0]", "T:0102"},
         true},
        {"letter case",
         {"[KestraneParameterFile]", "FNAME kt7F0128 0413 A", "[PRC 0]", "PMT 00 10 00 10 7F 04 FE 7F 7F 07",
          "[STable 0]", "T:0102"},
         false},
        {"one digit",
         {"[KestraneParameterFile]", "FNAME KT7F0128 0413 A", "[PRC 0]", "PMT 00 10 00 10 7F 04 FE 7F 7F 06",
          "[STable 0]", "T:0102"},
         false},
        {"a line dropped",
         {"[KestraneParameterFile]", "FNAME KT7F0128 0413 A", "[PRC 0]", "PMT 00 10 00 10 7F 04 FE 7F 7F 07",
          "[STable 0]"},
         false},
        {"text after a ; is cut",
         {"[KestraneParameterFile]", "FNAME KT7F0128 0413 A;B", "[PRC 0]",
          "PMT 00 10 00 10 7F 04 FE 7F 7F 07", "[STable 0]", "T:0102"},
         true},
    };
    for (const Case& c : cases) {
        std::string text;
        for (const auto& line : c.lines) {
            text += line + "\r\n";
        }
        // The checksum section is identical for all cases, so a case passes only if the reader
        // reduced its lines to exactly the significant text of base.
        text += "[CHECKSUM]\r\nSUM=" + sum + "\r\n";
        EXPECT_EQ(readAndCheck(text), c.same ? 1 : 0) << c.what;
    }
}

TEST_F(PrmChecksum, NothingAfterTheChecksumHeaderCounts)
{
    std::string body = crlf({"[KestraneParameterFile]", "DBGSET 12"});
    const std::string sum = hex8(prmFileCrc(body + "[CHECKSUM]\r\n"));
    // Everything after the header, including SUM, a keyword, [EOF] and free text, is left out of
    // the hash, so the sum of body plus header alone still matches.
    EXPECT_EQ(readAndCheck(body + crlf({"[CHECKSUM]", "SUM=" + sum, "DBGSET 34", "[EOF]", "more text"})), 1);
    // The header line itself is hashed like any other line.
    EXPECT_EQ(readAndCheck(body + crlf({"[CHECKSUM] extra", "SUM=" + sum})), 0);
    // Indentation and blanks or tabs inside the brackets are not significant, so these headers
    // hash like a plain [CHECKSUM], unlike the extra word above.
    EXPECT_EQ(readAndCheck(body + crlf({"  [CHECKSUM ]", "SUM=" + sum})), 1);
    EXPECT_EQ(readAndCheck(body + crlf({"[CHECKSUM\t]", "SUM=" + sum})), 1);
}

TEST_F(PrmChecksum, ChecksumSectionLines)
{
    struct Case {
        std::string line;
        // The value left in the shared expected checksum after the one line; 7 means the line did
        // not store anything.
        uint32_t expected;
    };
    const Case cases[] = {
        {"SUM=1234ABCD", 0x1234ABCDu},
        {"SUM=1234abcd ; comment", 0x1234ABCDu},
        {"SUM\t1234ABCD", 0x1234ABCDu}, // the character after SUM is passed over
        {"SUM:1234ABCD", 7u},           // the first token is "SUM:1234ABCD"
        {"SUM =1234ABCD", 0u},          // the value starts at "="
        {"SUM 1234ABCD", 0x1234ABCDu},
        {"SUM=12", 0x12u},
        {"SUM=", 0u},
        {"SUM", 0u},
        {"  SUM=00000042", 0x42u},
        {"SUM=12345678 9", 0x12345678u},
        {"SUMX=1234ABCD", 7u}, // another first token: unchanged
        {"sum=1234ABCD", 7u},
        {"CRC=1234ABCD", 7u},
    };
    for (const Case& c : cases) {
        // Seeding 7 before each line tells apart lines that leave the value alone from lines that
        // store a parsed value, even one of 0.
        prm::setExpectedChecksum(7);
        // The indent is skipped first, as the reader does, so "  SUM=00000042" still starts at
        // SUM.
        prm::readChecksumLine(prm::skipIndent(c.line));
        EXPECT_EQ(prm::expectedChecksum(), c.expected) << c.line;
    }
}

TEST_F(PrmChecksum, TheReaderSetsTheExpectedValueOnlyFromTheChecksumSection)
{
    // Before the header, SUM is an ordinary keyword that fills sumValue; after it, DBGSET is not
    // taken as a keyword and SUM= sets the expected checksum.
    auto r = files.read(crlf({"SUM 11111111", "[CHECKSUM]", "DBGSET 12", "SUM=22222222"}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->sumValue, 0x11111111u);
    EXPECT_EQ(r->dbgsetValue, 0);
    EXPECT_EQ(prm::expectedChecksum(), 0x22222222u);

    // A file without a checksum section leaves the value of the last one.
    auto plain = files.read(crlf({"DBGSET 12"}));
    ASSERT_TRUE(plain);
    EXPECT_EQ(prm::expectedChecksum(), 0x22222222u);
    // Headers other than [CHECKSUM leave checksum-line mode.
    auto later = files.read(crlf({"[CHECKSUM]", "[EOF]", "SUM=33333333"}));
    ASSERT_TRUE(later);
    EXPECT_EQ(prm::expectedChecksum(), 0x22222222u);
    EXPECT_EQ(later->sumValue, 0x33333333u); // read as a keyword line after [EOF]
}

TEST_F(PrmChecksum, AFileWithoutChecksumPassesOnlyWithTheValueLeftBefore)
{
    std::string plain = crlf({"DBGSET 12"});
    std::string path = files.write(plain);
    EXPECT_EQ(readAndCheck(plain), 0); // 0 left: no match
    std::string sum = hex8(prmFileCrc(plain));
    EXPECT_EQ(readAndCheck(crlf({"[CHECKSUM]", "SUM=" + sum})), 0); // that file's own CRC differs
    // Reading the plain file again after the second file stored that plain file's CRC makes it
    // pass, showing the check only uses what the last read left.
    PrmPtr again(PRRReadPRM(path.c_str(), 0));
    ASSERT_TRUE(again);
    EXPECT_EQ(PRRChecksumPRM(path.c_str(), 0), 1);
}

TEST_F(PrmChecksum, AgreesWithTheBuilderOfTheTestFixtures)
{
    // Texts built from both fixture specs must read and match their own SUM, so the builder's
    // checksum stays in step with the reader.
    for (const PrmSpec& spec : {highSpeedDevice(), speedSwitchDevice()}) {
        EXPECT_EQ(readAndCheck(prmText(spec)), 1);
    }
}

// ---------------------------------------------------------------------------
// Support check

struct SupportCase {
    const char* what;
    // Entries the check examines; zero or a negative count examines none and passes, and with
    // eight supported entries even a count of 100 passes.
    int32_t entryCount;
    std::vector<std::array<uint8_t, 3>> signatures; // extcode, spec, devext per entry
    int32_t expected;
};

TEST(PrmSupportCheck, EveryCountedEntryMustBeSupported)
{
    // From these cases: extcode 7F with spec 04 and devext 7C or FE passes, while spec 02, devext
    // 7D, extcode 7E or an unset signature in any counted entry fails.
    const SupportCase cases[] = {
        {"7C and FE", 2, {{0x7F, 0x04, 0x7C}, {0x7F, 0x04, 0xFE}}, 1},
        {"third entry spec 02", 3, {{0x7F, 0x04, 0x7C}, {0x7F, 0x04, 0xFE}, {0x7F, 0x02, 0xFE}}, 0},
        {"first entry fails", 2, {{0x7F, 0x04, 0x7D}, {0x7F, 0x04, 0xFE}}, 0},
        {"extcode 7E", 1, {{0x7E, 0x04, 0xFE}}, 0},
        {"empty slot", 1, {}, 0},
        {"uncounted entry ignored", 1, {{0x7F, 0x04, 0xFE}, {0x00, 0x00, 0x00}}, 1},
        {"no entries", 0, {{0x00, 0x00, 0x00}}, 1},
        {"negative count", -3, {}, 1},
        {"count past the record",
         100,
         {{0x7F, 0x04, 0xFE},
          {0x7F, 0x04, 0xFE},
          {0x7F, 0x04, 0xFE},
          {0x7F, 0x04, 0xFE},
          {0x7F, 0x04, 0xFE},
          {0x7F, 0x04, 0xFE},
          {0x7F, 0x04, 0xFE},
          {0x7F, 0x04, 0xFE}},
         1},
    };
    for (const SupportCase& c : cases) {
        // A fresh record for each case, so signatures from one case cannot carry into the next.
        auto record = std::make_unique<PrmRecord>();
        record->entryCount = c.entryCount;
        for (size_t i = 0; i < c.signatures.size(); ++i) {
            // Only slot 16's signature is filled, as the check reads extcode, spec and devext from
            // there for each counted entry.
            PmtSignature& sig = record->entries[i].slots[PRR_SLOT_16].signature;
            sig.extcode = c.signatures[i][0];
            sig.spec = c.signatures[i][1];
            sig.devext = c.signatures[i][2];
        }
        EXPECT_EQ(PRRSupportCheckPRM(record.get()), c.expected) << c.what;
    }
    // A null record is reported as unsupported.
    EXPECT_EQ(PRRSupportCheckPRM(nullptr), 0);
}

} // namespace
} // namespace torv::test
