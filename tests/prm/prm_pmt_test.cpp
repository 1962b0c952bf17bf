// PMT lines: the header bytes and each type's parameters in its slot of the
// communication entry.
#include "tests/prm/prm_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace torv::test {
namespace {

// Each slot call replaces the stored record, so record() refers to the file read by the latest
// slot call, which lets a test inspect slots beside the one returned.
class PrmPmt : public ::testing::Test {
protected:
    // Reads a file of the given lines and returns entry 0's slot.
    PmtSlot slot(std::initializer_list<std::string_view> lines, int slotIndex)
    {
        record_ = files_.read(crlf(lines));
        EXPECT_TRUE(record_);
        // After a failed read an empty slot is returned, so the test goes on and its expectations
        // fail rather than it dereferencing null.
        return record_ ? record_->entries[0].slots[slotIndex] : PmtSlot{};
    }
    [[nodiscard]] const PrmRecord* record() const { return record_.get(); }

private:
    PrmFiles files_;
    PrmPtr record_;
};

// "0001 0002 ... 000D": more values than any type takes.
std::string thirteenWords()
{
    std::string out;
    char word[8];
    for (int i = 1; i <= 13; ++i) {
        // %04X gives the four-character width an H4 token needs, and value i + 1 lands at index i,
        // so tests compare h4[i] with i + 1.
        std::snprintf(word, sizeof word, " %04X", i);
        out += word;
    }
    return out;
}

TEST_F(PrmPmt, HeaderBytesAreStoredInTheTypesSlot)
{
    // The type byte 12 is hex, so the line goes to slot 18.
    PmtSlot s = slot({"PMT A5 12 5A 0102 0304"}, PRR_SLOT_18);
    EXPECT_EQ(s.header.lead, 0xA5);
    EXPECT_EQ(s.header.type, 0x12);
    EXPECT_EQ(s.header.trail, 0x5A);
    EXPECT_EQ(s.words.h4[0], 0x0102);
    EXPECT_EQ(s.words.h4[1], 0x0304);

    // A missing trail byte keeps its start value 0xFF.
    PmtSlot t = slot({"PMT=01 12"}, PRR_SLOT_18);
    EXPECT_EQ(t.header.lead, 0x01);
    EXPECT_EQ(t.header.trail, 0xFF);
}

TEST_F(PrmPmt, WordTypesTakeTheirNumberOfH4Values)
{
    struct Case {
        const char* type; // as written in the line (hex)
        int slot;
        int count;
    };
    // Each hex type maps to the slot of the same decimal number, e.g. 0D to 13 and 11 to 17; count
    // is how many of the thirteen words that type keeps.
    const Case cases[] = {
        {"00", PRR_SLOT_0, 9},  {"0B", PRR_SLOT_11, 2},  {"0C", PRR_SLOT_12, 3}, {"0D", PRR_SLOT_13, 12},
        {"0E", PRR_SLOT_14, 2}, {"0F", PRR_SLOT_15, 12}, {"11", PRR_SLOT_17, 2}, {"12", PRR_SLOT_18, 2},
    };
    for (const Case& c : cases) {
        PmtSlot s = slot({std::string("PMT 00 ") + c.type + " 00" + thirteenWords()}, c.slot);
        for (int i = 0; i < 12; ++i) {
            // Indexes past the count stay 0, showing that the extra words are dropped rather than
            // stored further on.
            EXPECT_EQ(s.words.h4[i], i < c.count ? i + 1 : 0) << "type " << c.type << " value " << i;
        }
    }
}

TEST_F(PrmPmt, CommandTypesTakeH8ThenH4Values)
{
    struct Case {
        const char* type;
        int slot;
        // Number of eight-digit H8 values that come before the H4 values.
        int longs;
        int count;
    };
    const Case cases[] = {
        {"02", PRR_SLOT_2, 1, 4}, {"03", PRR_SLOT_3, 1, 12}, {"04", PRR_SLOT_4, 1, 10},
        {"05", PRR_SLOT_5, 1, 6}, {"06", PRR_SLOT_6, 2, 9},  {"07", PRR_SLOT_7, 2, 2},
    };
    for (const Case& c : cases) {
        std::string longs = c.longs == 1 ? " 11223344" : " 11223344 55667788";
        PmtSlot s = slot({std::string("PMT 00 ") + c.type + " 00" + longs + thirteenWords()}, c.slot);
        if (c.longs == 1) {
            EXPECT_EQ(s.long1.h8, 0x11223344u);
            for (int i = 0; i < 12; ++i) {
                EXPECT_EQ(s.long1.h4[i], i < c.count ? i + 1 : 0) << "type " << c.type << " value " << i;
            }
        } else {
            EXPECT_EQ(s.long2.h8[0], 0x11223344u);
            EXPECT_EQ(s.long2.h8[1], 0x55667788u);
            // The two-long layout is checked for nine H4 values only.
            for (int i = 0; i < 9; ++i) {
                EXPECT_EQ(s.long2.h4[i], i < c.count ? i + 1 : 0) << "type " << c.type << " value " << i;
            }
        }
    }
}

TEST_F(PrmPmt, TableType)
{
    // Type 8 takes two skip words, then one H8 value, then H4 words; the test checks the H4 words
    // up to index 3.
    PmtSlot s = slot({"PMT 00 08 00 0001 0000 AABBCCDD 1003 2004 0000 0005 0006"}, PRR_SLOT_8);
    EXPECT_EQ(s.table.skip[0], 1);
    EXPECT_EQ(s.table.skip[1], 0);
    EXPECT_EQ(s.table.h8, 0xAABBCCDDu);
    EXPECT_EQ(s.table.h4[0], 0x1003);
    EXPECT_EQ(s.table.h4[1], 0x2004);
    EXPECT_EQ(s.table.h4[2], 0);
    EXPECT_EQ(s.table.h4[3], 5);
}

TEST_F(PrmPmt, Signature)
{
    // End address: three 7-bit groups, least significant first. The name
    // characters are ANDed with 0x7F and end at the first token that is not
    // two characters long.
    PmtSlot s = slot({"PMT 00 10 00 10 7F 04 FE 7F 7F 87 CB 54 37 46 20 20 123 41"}, PRR_SLOT_16);
    const PmtSignature& sig = s.signature;
    EXPECT_EQ(sig.vendor, 0x10);
    EXPECT_EQ(sig.extcode, 0x7F);
    EXPECT_EQ(sig.spec, 0x04);
    EXPECT_EQ(sig.devext, 0xFE);
    EXPECT_EQ(sig.endAddress, 0x1FFFFu);
    EXPECT_STREQ(sig.deviceName, "KT7F  ");
}

TEST_F(PrmPmt, SignatureLineClearsDevextAndKeepsTheOtherFields)
{
    // The second line gives only vendor, extcode and spec, so after it the devext, end address and
    // name from the first line no longer read back.
    PmtSlot s = slot({"PMT 00 10 00 10 7F 04 FE 00 02 00 41 42", "PMT 00 10 00 11 7F 04"}, PRR_SLOT_16);
    EXPECT_EQ(s.signature.vendor, 0x11);
    EXPECT_EQ(s.signature.devext, 0); // cleared before the line is read
    EXPECT_EQ(s.signature.endAddress, 0u);
    EXPECT_STREQ(s.signature.deviceName, "");
}

TEST_F(PrmPmt, SignatureNameIsCutTo31Characters)
{
    std::string line = "PMT 00 10 00 10 7F 04 FE 00 00 00";
    // Forty one-character name tokens, more than the name can hold.
    for (int i = 0; i < 40; ++i) {
        line += " 5A";
    }
    PmtSlot s = slot({line}, PRR_SLOT_16);
    EXPECT_EQ(std::strlen(s.signature.deviceName), 31u);
    EXPECT_EQ(s.signature.deviceName[31], '\0');
    // The slot after it is untouched.
    EXPECT_EQ(record()->entries[0].slots[PRR_SLOT_17].header.type, 0);
}

TEST_F(PrmPmt, Type1)
{
    // 12345 is read as a decimal count, and 0250 is a D4 value whose last two digits are decimals,
    // so it gives 2.5.
    PmtSlot s = slot({"PMT 00 01 00 12345 0250 0001 0002 0003 0004 0005 0006 0007 0008 0009 000A 000B 000C"},
                     PRR_SLOT_1);
    EXPECT_EQ(s.type1.count, 12345);
    EXPECT_DOUBLE_EQ(s.type1.d4, 2.5);
    EXPECT_EQ(s.type1.h4[0], 1);
    EXPECT_EQ(s.type1.h4[11], 12);
}

TEST_F(PrmPmt, Types19To21)
{
    // 2002 works like 1003: 200 x 10^2 / 1000 gives 20 ms, and 0150 is a D4 value of 1.5.
    PmtSlot s19 = slot({"PMT 00 13 00 1003 2002 0150 1006 ABCD 12 3456"}, PRR_SLOT_19);
    EXPECT_DOUBLE_EQ(s19.type19.timeMs1, 100.0); // 100 x 10^3 / 1000
    EXPECT_DOUBLE_EQ(s19.type19.timeMs2, 20.0);
    EXPECT_DOUBLE_EQ(s19.type19.d4, 1.5);
    EXPECT_DOUBLE_EQ(s19.type19.timeS, 100.0); // 100 x 10^6 / 1000000
    EXPECT_EQ(s19.type19.h4a, 0xABCD);
    EXPECT_EQ(s19.type19.h2, 0x12);
    EXPECT_EQ(s19.type19.h4b, 0x3456);

    PmtSlot s20 = slot({"PMT 00 14 00 5005 0102"}, PRR_SLOT_20);
    EXPECT_DOUBLE_EQ(s20.type20.timeS, 50.0); // 500 x 10^5 us
    EXPECT_EQ(s20.type20.h4, 0x0102);

    // 0330 follows the same D4 rule, giving 3.3.
    PmtSlot s21 = slot({"PMT 00 15 00 0330 0708"}, PRR_SLOT_21);
    EXPECT_DOUBLE_EQ(s21.type21.d4, 3.3);
    EXPECT_EQ(s21.type21.h4, 0x0708);
}

TEST_F(PrmPmt, MissingParametersStayZero)
{
    PmtSlot s = slot({"PMT 00 0F 00 0001 002 0003"}, PRR_SLOT_15);
    EXPECT_EQ(s.words.h4[0], 1);
    EXPECT_EQ(s.words.h4[1], 0); // wrong width
    EXPECT_EQ(s.words.h4[2], 3); // the next token is the next value
    EXPECT_EQ(s.words.h4[3], 0);
}

TEST_F(PrmPmt, Type9IsAcceptedAndKeptNowhere)
{
    PrmFiles files;
    // Type 9 lines in entries 0 and 7 still raise the entry count to eight, yet they store
    // nothing.
    auto r = files.read(crlf({"[PRC 0]", "PMT 01 09 02 0001 0002", "[PRC 7]", "PMT 01 09 02 0001 0002"}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->entryCount, 8);
    // Nothing in any entry, nor in the fields after the last entry.
    const auto* entries = reinterpret_cast<const uint8_t*>(r->entries);
    for (size_t i = 0; i < sizeof r->entries; ++i) {
        ASSERT_EQ(entries[i], 0) << "entries byte " << i;
    }
    EXPECT_EQ(r->typsetCode, 0);
    EXPECT_FLOAT_EQ(r->defaultMultiplyRate, 0.0f);
}

} // namespace
} // namespace torv::test
