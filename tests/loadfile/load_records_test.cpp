// Load files of every record kind and rule, read through the public exports:
// the image, its range and checksum for good files, the failure code for
// damaged ones, and refusal at open for files that are no load files.
#include "load_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>

using namespace loadtest;

namespace {

// Expected image bytes starting at `address`.
struct Span {
    uint32_t address;
    std::vector<uint8_t> bytes;
};

// rangeStart and rangeEnd bound the data, lowered by an S-record start address below it.
// imageStart and imageLength are the window derived from them.
struct GoodCase {
    const char* name;
    std::string text;
    uint32_t rangeStart, rangeEnd, imageStart, imageLength;
    std::vector<Span> spans;          // image bytes; every other address reads 0xFF
    std::optional<uint16_t> checksum; // when the case fixes it by hand
};

void PrintTo(const GoodCase& c, std::ostream* out)
{
    *out << c.name;
}

// Joins records, each followed by `end`: lines({a, b}, "\r") gives "a\rb\r".
std::string lines(std::initializer_list<std::string> records, const char* end = "\n")
{
    std::string out;
    for (const std::string& r : records) {
        out += r + end;
    }
    return out;
}

// Lower-cases the hex digits; with `keepS` the record marks "S" stay.
std::string lower(std::string text, bool keepS = false)
{
    for (char& c : text) {
        // With keepS the S-record marks stay upper case, because a lower-case 's' begins no
        // record.
        if (!(keepS && c == 'S')) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return text;
}

// Across these cases, imageStart is rangeStart rounded down to 16, and imageLength is ((rangeEnd -
// imageStart) / 0x100 + 1) * 0x100. So 0x1234 to 0x1300 gives 0x1230 and (0xD0 / 0x100 + 1) *
// 0x100 = 0x100, 0x1234 to 0x1330 gives 0x200, and 0x1000 to 0x10FF gives 0x100.
std::vector<GoodCase> goodCases()
{
    const auto p16 = patternBytes(16, 0x10);
    const auto p32 = patternBytes(32, 0x40);
    std::vector<GoodCase> cases;

    cases.push_back({"IntelSixteenBytesAt0100",
                     lines({intelData(0x0100, p16), intelEnd()}),
                     0x100,
                     0x10F,
                     0x100,
                     0x100,
                     {{0x100, p16}},
                     {}});
    cases.push_back({"StartRoundsDownTo16",
                     intelHex(0x1234, patternBytes(0x1300 - 0x1234 + 1)),
                     0x1234,
                     0x1300,
                     0x1230,
                     0x100,
                     {{0x1234, patternBytes(0x1300 - 0x1234 + 1)}},
                     {}});
    cases.push_back({"LengthReachesPastRangeEnd",
                     intelHex(0x1234, patternBytes(0x1330 - 0x1234 + 1)),
                     0x1234,
                     0x1330,
                     0x1230,
                     0x200,
                     {{0x1234, patternBytes(0x1330 - 0x1234 + 1)}},
                     {}});
    cases.push_back({"LengthOfWholeUnitGainsOneUnit",
                     intelHex(0x1000, patternBytes(0x100)),
                     0x1000,
                     0x10FF,
                     0x1000,
                     0x100,
                     {{0x1000, patternBytes(0x100)}},
                     {}});
    cases.push_back({"ExtendedLinearAddress",
                     lines({intelLinear(0x0001), intelData(0x0000, p16), intelEnd()}),
                     0x10000,
                     0x1000F,
                     0x10000,
                     0x100,
                     {{0x10000, p16}},
                     {}});
    // A segment address is the value times 16 plus the offset: 0x1000 * 16 + 0x0010 = 0x10010.
    cases.push_back({"ExtendedSegmentAddress",
                     lines({intelSegment(0x1000), intelData(0x0010, p16), intelEnd()}),
                     0x10010,
                     0x1001F,
                     0x10010,
                     0x100,
                     {{0x10010, p16}},
                     {}});
    // 0xFFFF * 16 + 0xFFE0 = 0x10FFD0, which lies above 1 MiB: the sum is kept in full, not cut to
    // 20 bits.
    cases.push_back({"HighestSegmentAddress",
                     lines({intelSegment(0xFFFF), intelData(0xFFE0, p16), intelEnd()}),
                     0x10FFD0,
                     0x10FFDF,
                     0x10FFD0,
                     0x100,
                     {{0x10FFD0, p16}},
                     {}});
    // Each extended address record replaces the one before, whether linear or segment. The segment
    // 0x2000 puts the first data at 0x20005, then linear 0x0003 puts the second at 0x30000, and
    // imageLength is ((0x3001F - 0x20000) / 0x100 + 1) * 0x100 = 0x10100.
    cases.push_back({"LatestExtendedAddressCounts",
                     lines({intelLinear(0x0001), intelSegment(0x2000), intelData(0x0005, p16),
                            intelLinear(0x0003), intelData(0x0000, p32), intelEnd()}),
                     0x20005,
                     0x3001F,
                     0x20000,
                     0x10100,
                     {{0x20005, p16}, {0x30000, p32}},
                     {}});
    // A linear address record with three data bytes uses only 0x0002, giving 0x20000.
    cases.push_back({"ExtendedAddressUsesFirstTwoBytes",
                     lines({intelRecord(4, 0, {0x00, 0x02, 0x77}), intelData(0x0000, p16), intelEnd()}),
                     0x20000,
                     0x2000F,
                     0x20000,
                     0x100,
                     {{0x20000, p16}},
                     {}});
    // Types 3 and 5, which carry start addresses, and the unknown type 0x22 change nothing: no
    // byte at 0x400 is written.
    cases.push_back(
        {"StartAndUnknownIntelTypesIgnored",
         lines({intelRecord(3, 0, {0x12, 0x34, 0x56, 0x78}), intelRecord(5, 0, {0x00, 0x01, 0x00, 0x00}),
                intelRecord(0x22, 0x0400, p16), intelData(0x0200, p16), intelEnd()}),
         0x200,
         0x20F,
         0x200,
         0x100,
         {{0x200, p16}},
         {}});
    // Hex digits are read in either case: 0x000A * 0x10000 + 0xABC0 = 0xAABC0.
    cases.push_back({"LowerCaseHexDigits",
                     lower(lines({intelLinear(0x000A), intelData(0xABC0, p16), intelEnd()})),
                     0xAABC0,
                     0xAABCF,
                     0xAABC0,
                     0x100,
                     {{0xAABC0, p16}},
                     {}});
    // The bytes 01 and 02 sum to 3, and 0x10000 - 3 = 0xFFFD.
    cases.push_back({"ChecksumOfTwoBytes",
                     lines({intelData(0x0000, {0x01, 0x02}), intelEnd()}),
                     0,
                     1,
                     0,
                     0x100,
                     {{0, {0x01, 0x02}}},
                     uint16_t{0xFFFD}});

    const std::string a = intelData(0x0100, p16), b = intelData(0x0110, p16);
    // The same two adjacent records with each kind of line end, including none at all, and blank
    // lines with spaces and tabs between records.
    for (auto [name, end] : {std::pair{"CrLfLineEnds", "\r\n"},
                             {"LfLineEnds", "\n"},
                             {"CrLineEnds", "\r"},
                             {"NoLineEnds", ""},
                             {"BlankLinesAndBlanksBetweenRecords", "\r\n\r\n \t\n\n"}}) {
        std::vector<uint8_t> both = p16;
        both.insert(both.end(), p16.begin(), p16.end());
        cases.push_back(
            {name, a + end + b + end + intelEnd() + end, 0x100, 0x11F, 0x100, 0x100, {{0x100, both}}, {}});
    }
    // Characters after the end record, which would fail as records, are never read.
    cases.push_back({"TextAfterEndRecordIsNotRead",
                     lines({a, intelEnd()}) + "garbage ::S\n",
                     0x100,
                     0x10F,
                     0x100,
                     0x100,
                     {{0x100, p16}},
                     {}});
    // A zero-length record at 0 writes nothing and does not pull the range down to 0.
    cases.push_back({"ZeroLengthDataRecordChangesNothing",
                     lines({intelData(0x0000, {}), a, intelEnd()}),
                     0x100,
                     0x10F,
                     0x100,
                     0x100,
                     {{0x100, p16}},
                     {}});
    // Records apply in file order: the second overwrites bytes 0x108 and 0x109 of the first.
    cases.push_back({"LaterRecordOverwritesEarlier",
                     lines({intelData(0x0100, p16), intelData(0x0108, {0xAA, 0xBB}), intelEnd()}),
                     0x100,
                     0x10F,
                     0x100,
                     0x100,
                     {{0x100, p16}, {0x108, {0xAA, 0xBB}}},
                     {}});
    // The last 16 bytes of the image, 0x1FFFF0 to 0x1FFFFF, load without being refused.
    cases.push_back({"TopOfImage",
                     lines({intelLinear(0x001F), intelData(0xFFF0, p16), intelEnd()}),
                     0x1FFFF0,
                     0x1FFFFF,
                     0x1FFFF0,
                     0x100,
                     {{0x1FFFF0, p16}},
                     {}});

    // S-records: data at 0x1000 to 0x1FFF; the start address of the end
    // record takes part in the lower end of the range.
    std::string s1Data;
    // 128 S1 records of 32 bytes each. Each record's pattern starts from at >> 5, which is 0x80
    // for 0x1000.
    for (uint32_t at = 0x1000; at < 0x2000; at += 32) {
        s1Data += sRecord('1', at, patternBytes(32, static_cast<uint8_t>(at >> 5))) + "\n";
    }
    std::vector<uint8_t> s1Bytes;
    for (uint32_t at = 0x1000; at < 0x2000; at += 32) {
        auto part = patternBytes(32, static_cast<uint8_t>(at >> 5));
        s1Bytes.insert(s1Bytes.end(), part.begin(), part.end());
    }
    // The S9 start 0x0000 lies below the data, so range and image start at 0 and imageLength grows
    // to 0x2000.
    cases.push_back({"S1WithS9AtZero",
                     s1Data + sRecord('9', 0x0000, {}) + "\n",
                     0x0000,
                     0x1FFF,
                     0x0000,
                     0x2000,
                     {{0x1000, s1Bytes}},
                     {}});
    cases.push_back({"S1WithS9AtDataStart",
                     s1Data + sRecord('9', 0x1000, {}) + "\n",
                     0x1000,
                     0x1FFF,
                     0x1000,
                     0x1000,
                     {{0x1000, s1Bytes}},
                     {}});
    // S8's start equals the data start, so the range is just the data.
    cases.push_back({"S2WithS8",
                     lines({sRecord('2', 0x123450, p16), sRecord('8', 0x123450, {})}),
                     0x123450,
                     0x12345F,
                     0x123450,
                     0x100,
                     {{0x123450, p16}},
                     {}});
    // S3 data at 0x1A0008 rounds the image start down to 0x1A0000.
    cases.push_back({"S3WithS7",
                     lines({sRecord('3', 0x001A0008, p32), sRecord('7', 0x001A0008, {})}),
                     0x1A0008,
                     0x1A0027,
                     0x1A0000,
                     0x100,
                     {{0x1A0008, p32}},
                     {}});
    // A start address far above the image lies above the data, so it leaves the range alone, and
    // it is not refused as lying outside the image.
    cases.push_back({"EndAddressAboveDataLeavesRange",
                     lines({sRecord('3', 0x4000, p16), sRecord('7', 0x80000000, {})}),
                     0x4000,
                     0x400F,
                     0x4000,
                     0x100,
                     {{0x4000, p16}},
                     {}});
    // The S0 header, the S5 and S6 counts and the unknown S4 are skipped. The S4 line is an S1
    // record with its type digit swapped, and the data it carries for 0x300 never reaches the
    // image.
    cases.push_back({"HeaderCountAndUnknownSRecordsIgnored",
                     lines({sRecord('0', 0, {'h', 'd', 'r'}), sRecord('1', 0x0200, p16),
                            sRecord('5', 0x0001, {}), sRecord('6', 0x000001, {}),
                            "S4" + sRecord('1', 0x0300, p16).substr(2), sRecord('9', 0x0200, {})}),
                     0x200,
                     0x20F,
                     0x200,
                     0x100,
                     {{0x200, p16}},
                     {}});
    // Only the digits are lower-cased, and 0x0ABCDE rounds down to the image start 0xABCD0.
    cases.push_back({"LowerCaseSRecordDigits",
                     lower(lines({sRecord('2', 0x0ABCDE, p16), sRecord('8', 0x0ABCDE, {})}), true),
                     0xABCDE,
                     0xABCED,
                     0xABCD0,
                     0x100,
                     {{0xABCDE, p16}},
                     {}});
    // Intel and S-records in one file: linear 0x0002 plus offset 0x10 gives 0x20010, and the S1
    // data sits at 0x400. imageLength is ((0x2001F - 0x400) / 0x100 + 1) * 0x100 = 0x1FD00.
    cases.push_back({"FormatsMixedInOneFile",
                     lines({sRecord('0', 0, {}), intelLinear(0x0002), intelData(0x0010, p16),
                            sRecord('1', 0x0400, p32), sRecord('9', 0x0400, {})}),
                     0x400,
                     0x2001F,
                     0x400,
                     0x1FD00,
                     {{0x20010, p16}, {0x400, p32}},
                     {}});
    return cases;
}

class GoodFile : public testing::TestWithParam<GoodCase> {};

TEST_P(GoodFile, LoadsImageRangeAndChecksum)
{
    const GoodCase& c = GetParam();
    const Loaded loaded = loadText(c.text);
    ASSERT_TRUE(loaded.opened);
    ASSERT_EQ(loaded.status, PRR_LOAD_COMPLETE);
    EXPECT_EQ(loaded.code, 0);
    EXPECT_EQ(loaded.rangeStart, c.rangeStart);
    EXPECT_EQ(loaded.rangeEnd, c.rangeEnd);
    EXPECT_EQ(loaded.imageStart, c.imageStart);
    EXPECT_EQ(loaded.imageLength, c.imageLength);

    // Builds the expected image from 0xFF with each span copied in order, so a later span
    // overwrites an earlier one.
    std::vector<uint8_t> expected(PRR_IMAGE_SIZE, 0xFF);
    for (const Span& s : c.spans) {
        std::copy(s.bytes.begin(), s.bytes.end(), expected.begin() + s.address);
    }
    ASSERT_EQ(loaded.image.size(), expected.size());
    const auto mismatch = std::mismatch(loaded.image.begin(), loaded.image.end(), expected.begin());
    EXPECT_TRUE(mismatch.first == loaded.image.end())
        << "first difference at 0x" << std::hex << (mismatch.first - loaded.image.begin());

    // The checksum is checked as the 16-bit negated sum of the expected bytes over the expected
    // range, with 0xFF gap bytes included.
    uint32_t sum = 0;
    for (uint32_t a = c.rangeStart; a <= c.rangeEnd; ++a) {
        sum += expected[a];
    }
    EXPECT_EQ(loaded.checksum, static_cast<uint16_t>(0u - sum));
    // Where a case fixes the checksum, the formula is also checked against a known number.
    if (c.checksum) {
        EXPECT_EQ(loaded.checksum, *c.checksum);
    }
}

INSTANTIATE_TEST_SUITE_P(LoadRecords, GoodFile, testing::ValuesIn(goodCases()),
                         [](const testing::TestParamInfo<GoodCase>& p) { return std::string(p.param.name); });

struct BadCase {
    // A file that open must refuse.
    const char* name;
    std::string text;
};

void PrintTo(const BadCase& c, std::ostream* out)
{
    *out << c.name;
}

// A damaged file: the line the reader blames and a part of its reason.
struct DamagedCase {
    const char* name;
    std::string text;
    uint32_t line;
    const char* reason;
};

void PrintTo(const DamagedCase& c, std::ostream* out)
{
    *out << c.name;
}

// Replaces the characters at `at` in `text`.
std::string patch(std::string text, size_t at, const std::string& with)
{
    // Overwrites with.size() characters from `at`, so the text keeps its length. In an Intel data
    // record, ":10010000" takes indices 0 to 8, the data 9 to 40 and the checksum 41 and 42.
    text.replace(at, with.size(), with);
    return text;
}

// In an S1 record, "S113" takes indices 0 to 3, the address 4 to 7, the data 8 to 39 and the
// checksum 40 and 41. Digit counts in the reasons cover everything after the ':' or the "S" and
// type digit. A byte count of 0x12 needs 2 + 4 + 2 + 36 + 2 = 46 Intel digits where the record
// holds 42. In an S-record, 0x14 needs 2 + 40 = 42 where the line holds 40.
std::vector<DamagedCase> damagedCases()
{
    const auto p16 = patternBytes(16);
    const std::string data = intelData(0x0100, p16);  // ":10010000" data(32) checksum(2)
    const std::string s1 = sRecord('1', 0x0100, p16); // "S113" "0100" data(32) checksum(2)
    const std::string s9 = sRecord('9', 0, {});
    const std::string end = intelEnd();
    const std::string goodIntel = intelData(0x0000, p16);
    // Intel checksums are 0x100 minus the low byte of the byte sum, so ":02010000010200" wants
    // 0x100 - 6 = 0xFA. S-record checksums are the inverted byte sum, so "S9030000FB" wants ~0x03
    // = 0xFC. The far S3 case shows its end as 0xFFFFFFF8 + 15 = 0x100000007, without wrapping at
    // 32 bits.
    return {
        // Outside the image.
        {"DataAt200000", lines({intelLinear(0x0020), intelData(0x0000, p16), end}), 2,
         "data at 0x200000-0x20000F lies outside the 2 MiB image"},
        {"DataRunsPast1FFFFF", lines({intelLinear(0x001F), intelData(0xFFF8, p16), end}), 2,
         "data at 0x1FFFF8-0x200007 lies outside"},
        {"S3At200000", lines({sRecord('3', 0x200000, p16), sRecord('7', 0, {})}), 1, "lies outside"},
        {"S2RunsPast1FFFFF", lines({sRecord('2', 0x1FFFF8, p16), sRecord('8', 0, {})}), 1, "lies outside"},
        {"S3FarAboveImage", lines({sRecord('3', 0xFFFFFFF8, p16), sRecord('7', 0, {})}), 1,
         "data at 0xFFFFFFF8-0x100000007 lies outside"},
        // Record checksums.
        {"IntelChecksumWrong", lines({goodIntel, patch(data, 41, "3C"), end}), 2,
         "record checksum is 0x3C, the record's bytes give 0x"},
        {"IntelDataByteChangedByHand", lines({patch(data, 9, "FF"), end}), 1, "record checksum is 0x"},
        {"IntelChecksumOfTwoBytes", lines({":02010000010200", end}), 1,
         "record checksum is 0x00, the record's bytes give 0xFA"},
        {"IntelEndRecordChecksumWrong", lines({data, ":00000001FE"}), 2,
         "record checksum is 0xFE, the record's bytes give 0xFF"},
        {"SRecordChecksumWrong", lines({sRecord('0', 0, {'h'}), patch(s1, 40, "00"), s9}), 2,
         "record checksum is 0x00, the record's bytes give 0x"},
        {"S9ChecksumWrong", lines({s1, "S9030000FB"}), 2,
         "record checksum is 0xFB, the record's bytes give 0xFC"},
        {"S5ChecksumWrong", lines({s1, "S5030001FA", s9}), 2, "record checksum is 0xFA"},
        // A character that is no hex digit, in each field.
        {"IntelCountNotHex", lines({patch(data, 2, "G"), end}), 1,
         "'G' in the byte count is not a hex digit"},
        {"IntelOffsetNotHex", lines({patch(data, 4, "x"), end}), 1, "'x' in the offset is not a hex digit"},
        {"IntelTypeNotHex", lines({patch(data, 7, "-"), end}), 1,
         "'-' in the record type is not a hex digit"},
        {"IntelDataNotHex", lines({goodIntel, patch(data, 30, "Z"), end}), 2,
         "'Z' in the data is not a hex digit"},
        {"IntelDataNotHexInLastByte", lines({patch(data, 40, "g"), end}), 1, "'g' in the data is not"},
        {"IntelChecksumNotHex", lines({patch(data, 42, "?"), end}), 1,
         "'?' in the checksum is not a hex digit"},
        {"IntelBlankInsideRecord", lines({patch(data, 20, " "), end}), 1, "byte 0x20 in the data is not"},
        {"SRecordTypeNotDigit", lines({s1, "SX030000FC"}), 2, "'X' is no S-record type"},
        {"SRecordCountNotHex", lines({patch(s1, 3, "K"), s9}), 1, "'K' in the byte count is not a hex digit"},
        {"SRecordAddressNotHex", lines({patch(s1, 5, "L"), s9}), 1, "'L' in the address is not a hex digit"},
        {"SRecordDataNotHex", lines({patch(s1, 21, "M"), s9}), 1, "'M' in the data is not a hex digit"},
        {"SRecordChecksumNotHex", lines({patch(s1, 41, "N"), s9}), 1,
         "'N' in the checksum is not a hex digit"},
        // The byte count against the line.
        {"IntelCountLongerThanLine", lines({patch(data, 1, "12"), end}), 1,
         "the byte count 0x12 needs 46 hex digits, the line holds 42"},
        {"IntelCountShorterThanLine", lines({patch(data, 1, "0E"), end}), 1,
         "the line goes on after the record: 42 hex digits where the byte count 0x0E gives 38"},
        {"IntelOddDigitCount", lines({data.substr(0, 42), end}), 1, "odd number of hex digits (41)"},
        {"IntelOddDigitCountCarriesOn", lines({data + "A", end}), 1, "odd number of hex digits (43)"},
        {"SRecordCountLongerThanLine", lines({patch(s1, 2, "14"), s9}), 1,
         "the byte count 0x14 needs 42 hex digits, the line holds 40"},
        {"SRecordCountShorterThanLine", lines({patch(s1, 2, "12"), s9}), 1,
         "the line goes on after the record: 40 hex digits where the byte count 0x12 gives 38"},
        {"SRecordOddDigitCount", lines({s1.substr(0, 39), s9}), 1, "odd number of hex digits (37)"},
        {"SRecordCountPastEndOfFile", "S1FF0100AABB\n", 1,
         "the byte count 0xFF needs 512 hex digits, the line holds 10"},
        {"TruncatedDataRecord", lines({data}).substr(0, 20), 1, "odd number of hex digits (19)"},
        {"TruncatedEndRecord", lines({data}) + ":00000001F", 2, "odd number of hex digits (9)"},
        {"TruncatedSRecord", lines({s1}).substr(0, 21), 1, "odd number of hex digits (19)"},
        {"ColonOnly", ":", 1, "needs 10 hex digits, the line holds 0"},
        {"SOnly", "S", 1, "the S-record ends after its \"S\""},
        // Lines that begin no record, and a file without its end.
        {"MissingColon", lines({goodIntel, data.substr(1), end}), 2, "'1' begins no record"},
        {"MissingS", lines({s1, s1.substr(1), s9}), 2, "'1' begins no record"},
        {"StrayLineBetweenRecords", lines({data, "# comment", end}), 2, "'#' begins no record"},
        {"StrayCharacterAfterRecord", data + "x" + end + "\n", 1, "'x' follows the record's checksum"},
        {"LowerCaseSStartsNoRecord", lines({data, lower(s9)}), 2, "'s' begins no record"},
        {"IntelWithoutEndRecord", lines({data}), 2, "the file ends without an end record"},
        {"SRecordsWithoutEndRecord", lines({s1}), 2, "the file ends without an end record"},
        // Records that cannot carry what their type needs.
        {"EndRecordWithoutData", lines({end}), 1, "the end record comes before any data"},
        {"S9WithoutData", lines({sRecord('0', 0, {}), s9}), 2, "the end record comes before any data"},
        {"OnlyZeroLengthData", lines({intelData(0x0100, {}), end}), 2,
         "the end record comes before any data"},
        {"LinearAddressWithOneByte", lines({intelRecord(4, 0, {0x01}), data, end}), 1,
         "an extended address record needs 2 data bytes, it has 1"},
        {"SegmentAddressWithoutBytes", lines({intelRecord(2, 0, {}), data, end}), 1, "it has 0"},
        {"S1CountShorterThanAddress", lines({"S1021000ED", s9}), 1, "the line goes on after the record"},
        {"S9CountShorterThanAddress", lines({s1, "S901FE"}), 2,
         "the byte count 0x01 is too small for an S9 record's 2 address bytes and checksum"},
        {"S7CountShorterThanAddress", lines({s1, "S704000000FB"}), 2,
         "too small for an S7 record's 4 address"},
        {"S4WithoutChecksum", lines({s1, "S400", s9}), 2, "too small for an S4 record"},
        // Mixed formats, and each kind of line end, keep the line count.
        {"MixedFileBadSRecord", lines({goodIntel, s1, patch(s1, 10, "Q"), end}), 3, "'Q' in the data"},
        {"MixedFileBadIntelRecord", lines({s1, goodIntel, patch(data, 41, "00"), s9}), 3,
         "record checksum is 0x00"},
        {"CrLfLines", lines({goodIntel, goodIntel, patch(data, 41, "00"), end}, "\r\n"), 3,
         "record checksum"},
        {"CrOnlyLines", lines({goodIntel, goodIntel, patch(data, 41, "00"), end}, "\r"), 3,
         "record checksum"},
        {"BlankLinesCount", lines({goodIntel, "", "", patch(data, 41, "00"), end}), 4, "record checksum"},
        {"RecordsNotSeparated", goodIntel + goodIntel + patch(data, 41, "00") + end, 1, "record checksum"},
    };
}

class DamagedFile : public testing::TestWithParam<DamagedCase> {};

// Every fault fails the read with code 3 and the unchanged failure text; the
// handle keeps the line and the reason.
TEST_P(DamagedFile, FailsWithCode3AndKeepsLineAndReason)
{
    const DamagedCase& c = GetParam();
    const Loaded loaded = loadText(c.text);
    ASSERT_TRUE(loaded.opened);
    EXPECT_EQ(loaded.status, PRR_LOAD_FAILED);
    EXPECT_EQ(loaded.code, PRR_ERR_PARAMETER);
    EXPECT_EQ(loaded.lastText, "Error read HEX file.");
    EXPECT_EQ(loaded.failLine, c.line);
    // rfind with position 0 returns 0 only when failText starts with "line N: ".
    EXPECT_EQ(loaded.failText.rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << loaded.failText;
    EXPECT_NE(loaded.failText.find(c.reason), std::string::npos) << loaded.failText;
}

INSTANTIATE_TEST_SUITE_P(LoadRecords, DamagedFile, testing::ValuesIn(damagedCases()),
                         [](const testing::TestParamInfo<DamagedCase>& p) {
                             return std::string(p.param.name);
                         });

// A faulty Intel HEX record with plenty of text after it (the case the
// reader decodes in one sweep): the fault is found all the same.
struct RecordFault {
    const char* name;
    std::string record;
    const char* reason;
};

void PrintTo(const RecordFault& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<RecordFault> intelRecordFaults()
{
    const std::string data = intelData(0x0100, patternBytes(16)); // ":10010000" data(32) checksum(2)
    const std::string wide = intelData(0x0200, patternBytes(255, 9));
    std::string flipped = wide;
    // The wide record holds 255 bytes, so index 300 falls inside its data. Flipping that digit
    // between '0' and '1' keeps it a hex digit and breaks only the checksum.
    flipped[300] = flipped[300] == '0' ? '1' : '0';
    // DataPastTheImage relies on the linear 0x001F record the test puts before it: 0x1FFFF8 + 15
    // runs past 0x1FFFFF.
    return {
        {"ChecksumWrong", patch(data, 41, "3C"), "record checksum is 0x3C, the record's bytes give 0x"},
        {"DataByteChanged", patch(data, 9, "FF"), "record checksum is 0x"},
        {"WideRecordByteChanged", flipped, "record checksum is 0x"},
        {"CountNotHex", patch(data, 2, "G"), "'G' in the byte count is not a hex digit"},
        {"OffsetNotHex", patch(data, 4, "x"), "'x' in the offset is not a hex digit"},
        {"TypeNotHex", patch(data, 7, "-"), "'-' in the record type is not a hex digit"},
        {"DataNotHex", patch(data, 30, "Z"), "'Z' in the data is not a hex digit"},
        {"LastDataNotHex", patch(data, 40, "g"), "'g' in the data is not a hex digit"},
        {"ChecksumNotHex", patch(data, 42, "?"), "'?' in the checksum is not a hex digit"},
        {"BlankInside", patch(data, 20, " "), "byte 0x20 in the data is not a hex digit"},
        {"CountLongerThanLine", patch(data, 1, "12"),
         "the byte count 0x12 needs 46 hex digits, the line holds 42"},
        {"CountShorterThanLine", patch(data, 1, "0E"), "the line goes on after the record"},
        {"OddDigitCount", data.substr(0, 42), "odd number of hex digits (41)"},
        {"OddDigitCountCarriesOn", data + "A", "odd number of hex digits (43)"},
        {"CharacterAfterChecksum", data + "x", "'x' follows the record's checksum"},
        {"LinearAddressWithOneByte", intelRecord(4, 0, {0x01}), "needs 2 data bytes, it has 1"},
        {"EndRecordChecksumWrong", ":00000001FE", "record checksum is 0xFE, the record's bytes give 0xFF"},
        {"DataPastTheImage", intelData(0xFFF8, patternBytes(16)), "lies outside the 2 MiB image"},
    };
}

class IntelRecordFault : public testing::TestWithParam<RecordFault> {};

TEST_P(IntelRecordFault, FoundWithTextAfterIt)
{
    const RecordFault& c = GetParam();
    const std::string good = intelData(0x0000, patternBytes(16));
    std::vector<std::string> records = {intelLinear(0x001F), c.record};
    records.insert(records.end(), 8, good);
    records.push_back(intelEnd());
    std::string text;
    for (const std::string& r : records) {
        text += r + "\r\n";
    }
    const Loaded loaded = loadText(text);
    ASSERT_TRUE(loaded.opened);
    EXPECT_EQ(loaded.status, PRR_LOAD_FAILED);
    EXPECT_EQ(loaded.code, PRR_ERR_PARAMETER);
    EXPECT_EQ(loaded.failLine, 2u);
    EXPECT_NE(loaded.failText.find(c.reason), std::string::npos) << loaded.failText;
}

INSTANTIATE_TEST_SUITE_P(LoadRecords, IntelRecordFault, testing::ValuesIn(intelRecordFaults()),
                         [](const testing::TestParamInfo<RecordFault>& p) {
                             return std::string(p.param.name);
                         });

std::vector<BadCase> refusedCases()
{
    const std::string good = lines({intelData(0x0100, patternBytes(16)), intelEnd()});
    // The first character of the file must begin a record. A blank line, a byte order mark, a
    // blank, another character or a lower-case 's' in first place makes open return null.
    return {
        {"EmptyFile", ""},
        {"BlankLineFirst", "\n" + good},
        {"ByteOrderMarkFirst", "\xEF\xBB\xBF" + good},
        {"BlankFirst", " " + good},
        {"OtherCharacterFirst", "x" + good},
        {"LowerCaseSFirst", lower(lines({sRecord('1', 0x100, patternBytes(4)), sRecord('9', 0, {})}))},
    };
}

class RefusedFile : public testing::TestWithParam<BadCase> {};

TEST_P(RefusedFile, OpenReturnsNull)
{
    EXPECT_FALSE(loadText(GetParam().text).opened);
}

INSTANTIATE_TEST_SUITE_P(LoadRecords, RefusedFile, testing::ValuesIn(refusedCases()),
                         [](const testing::TestParamInfo<BadCase>& p) { return std::string(p.param.name); });

TEST(LoadOpenRefuses, WhatIsNoReadableRegularFile)
{
    TempDir dir;
    const std::string fifo = dir.file("pipe.hex");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.file("folder.hex");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);

    // Open returns null for a null path, a missing file, a directory and a FIFO.
    EXPECT_EQ(PRRHexOpen(nullptr, nullptr, PRR_NOTIFY_LOAD, nullptr), nullptr);
    EXPECT_EQ(PRRHexOpen(dir.file("missing.hex").c_str(), nullptr, PRR_NOTIFY_LOAD, nullptr), nullptr);
    EXPECT_EQ(PRRHexOpen(folder.c_str(), nullptr, PRR_NOTIFY_LOAD, nullptr), nullptr);
    // A pipe has no size to read: refused at once rather than waiting for a writer.
    EXPECT_EQ(PRRHexOpen(fifo.c_str(), nullptr, PRR_NOTIFY_LOAD, nullptr), nullptr);
}

std::string readFile(const std::string& path)
{
    // Reads a sample file whole, with binary mode keeping its line ends.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(LoadSampleFiles, IntelAndSRecordVersionsGiveTheSameImage)
{
    // The sample files sit under data/ in the source tree that TORV_SOURCE_DIR names.
    const std::string data = std::string(TORV_SOURCE_DIR) + "/data/";
    const Loaded hex = loadText(readFile(data + "sample_program.hex"));
    const Loaded mot = loadText(readFile(data + "sample_program.mot"));
    ASSERT_EQ(hex.status, PRR_LOAD_COMPLETE);
    ASSERT_EQ(mot.status, PRR_LOAD_COMPLETE);
    EXPECT_EQ(hex.rangeStart, 0x0000u);
    EXPECT_EQ(hex.rangeEnd, 0x80FFu);
    EXPECT_EQ(mot.rangeStart, hex.rangeStart);
    EXPECT_EQ(mot.rangeEnd, hex.rangeEnd);
    // Both formats of the same program must give the same range, checksum and image.
    EXPECT_EQ(mot.checksum, hex.checksum);
    EXPECT_TRUE(mot.image == hex.image);
    EXPECT_EQ(hex.image[0x1000], 0xFF); // the gap between code and table

    const Loaded banked = loadText(readFile(data + "sample_banked.hex"));
    ASSERT_EQ(banked.status, PRR_LOAD_COMPLETE);
    EXPECT_EQ(banked.rangeEnd, 0x1F0FFu);
    EXPECT_EQ(banked.imageLength, 0x1F100u);
    // The banked sample shares the plain program's first 0x1000 bytes.
    EXPECT_TRUE(std::equal(banked.image.begin(), banked.image.begin() + 0x1000, hex.image.begin()));
}

} // namespace
