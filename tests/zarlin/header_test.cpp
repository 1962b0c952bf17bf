/*
 * Tests how device-file headers are recognised, how versions are written as text, the series
 * table, and the newer-than rule used when copying. Headers are built with deviceFileBytes and
 * passed as byte spans to recogniseDeviceFile or describeFile, or they are written to a temporary
 * folder for readDeviceFile. A table parsed from seriesTableText maps the header's series number
 * to a series name; for $ entries the sub-code is also used. The last test reads sample device
 * files and their table from the source tree's data folder.
 */
#include "installers/devfile/device_header.h"
#include "installers/devfile/file_version.h"
#include "installers/devfile/series_table.h"
#include "tests/zarlin/devfile_fixture.h"

#include <gtest/gtest.h>

#include <span>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace torv::zarlin;
using torv::test::deviceFileBytes;
using torv::test::HeaderFields;

// Every header test uses the same table; see seriesTableText for its entries.
SeriesTable testTable()
{
    return SeriesTable(torv::platform::ProfileDocument::parse(torv::test::seriesTableText()));
}

// Views the string's bytes without copying, so the string must outlive the span.
std::span<const std::uint8_t> asBytes(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct HeaderCase {
    const char* what;
    HeaderFields fields;
    std::optional<std::string> series; // nothing: not a device file
    // The expected version text with lower-case hex digits; it is empty when nothing is
    // recognised.
    std::string listVersion;
};

TEST(DeviceHeader, TableOfHeaders)
{
    // A letter gives E plus the letter, and no letter gives V plus a blank. For example, 0x0210
    // with 'a' gives E2.10a. Series 2 names the $TAB section, where the sub-code picks the name:
    // 0x012A gives TB2 and 0x0002 is absent, so nothing is recognised.
    const HeaderCase cases[] = {
        {"plain series", {1, 0, 0x0210, 'a', "KT7F0128"}, "KT7", "E2.10a"},
        {"no letter gives V and a blank", {1, 0, 0x0210, 0, "KT7F0128"}, "KT7", "V2.10 "},
        {"$ section by upper-case sub-code", {2, 0x012A, 0x0105, 0, "TB2X"}, "TB2", "V1.05 "},
        {"$ section other sub-code", {2, 0x0001, 0x0A0F, 'b', "TB1X"}, "TB1", "Ea.0fb"},
        {"$ section without the sub-code", {2, 0x0002, 0x0100, 0, "TBX"}, std::nullopt, ""},
        {"$ names a missing section", {3, 0x0001, 0x0100, 0, "M"}, std::nullopt, ""},
        {"negative series number", {-2, 0, 0x1234, 0, "N"}, "NEG", "V12.34 "},
        {"no table entry", {9, 0, 0x0100, 0, "X"}, std::nullopt, ""},
        {"empty table entry", {4, 0, 0x0100, 0, "X"}, std::nullopt, ""},
        {"name of 28 bytes without zero", {1, 0, 0x0100, 0, std::string(28, 'N')}, "KT7", "V1.00 "},
    };
    const SeriesTable table = testTable();
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        const std::string bytes = deviceFileBytes(item.fields);
        const auto file = recogniseDeviceFile(asBytes(bytes), table);
        // When nothing is recognised there are no fields to compare.
        ASSERT_EQ(file.has_value(), item.series.has_value());
        if (file) {
            EXPECT_EQ(file->seriesName, *item.series);
            // A 28-byte name with no zero must come back whole.
            EXPECT_EQ(file->header.deviceName, item.fields.device);
            EXPECT_EQ(versionText(file->header.version, DigitCase::lower), item.listVersion);
        }
    }
}

TEST(DeviceHeader, BrokenHeadersAreNotRecognised)
{
    const SeriesTable table = testTable();
    // The default fields give a recognisable header, which is then damaged one byte at a time.
    const std::string good = deviceFileBytes({});
    ASSERT_TRUE(recogniseDeviceFile(asBytes(good), table));
    struct Damage {
        const char* what;
        std::size_t at;
        char byte;
    };
    // Byte 30 is the last blank of the maker text, byte 35 is rejected when non-zero, and a zero
    // at byte 52 makes the device name empty.
    const Damage damages[] = {
        {"mark", 0, 0x1B},  {"maker text start", 1, 'z'}, {"maker text last blank", 30, 'X'},
        {"byte 35", 35, 1}, {"empty device name", 52, 0},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.what);
        std::string bytes = good;
        bytes[damage.at] = damage.byte;
        EXPECT_FALSE(recogniseDeviceFile(asBytes(bytes), table));
    }
    // Every length from 0 up to headerSize minus one must be rejected as too short.
    for (std::size_t length = 0; length < headerSize; ++length) {
        // Each cut header is held in a buffer of exactly its length, so a
        // read past it shows under the address sanitizer.
        std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_FALSE(recogniseDeviceFile(cut, table)) << length;
    }
    // Bytes 31..34, 37..39, 43..47 and 50..51 are not examined.
    std::string loose = good;
    for (std::size_t at : {31, 34, 37, 39, 43, 47, 50, 51}) {
        loose[at] = '\x7F';
    }
    EXPECT_TRUE(recogniseDeviceFile(asBytes(loose), table));
}

TEST(DeviceHeader, VersionTextsInBothCases)
{
    // Only hex digits follow DigitCase, while letters are kept as given. The high byte is printed
    // without padding and the low byte with two digits: 0xAB0C gives ab.0c or AB.0C, and 0x00FF
    // gives 0.FF.
    EXPECT_EQ(versionText({0x0210, 'a'}, DigitCase::lower), "E2.10a");
    EXPECT_EQ(versionText({0x0210, 'a'}, DigitCase::upper), "E2.10a");
    EXPECT_EQ(versionText({0x0210, 0}, DigitCase::upper), "V2.10 ");
    EXPECT_EQ(versionText({0xAB0C, 0}, DigitCase::lower), "Vab.0c ");
    EXPECT_EQ(versionText({0xAB0C, 0}, DigitCase::upper), "VAB.0C ");
    EXPECT_EQ(versionText({0x00FF, 'Z'}, DigitCase::upper), "E0.FFZ");
}

TEST(DeviceHeader, FilesFromMedia)
{
    torv::test::TempDir dir;
    const SeriesTable table = testTable();
    // A header one byte short, an empty file, a missing path, a folder and an unreadable file all
    // give no value.
    EXPECT_TRUE(readDeviceFile(dir.write("DGOOD.DEV", deviceFileBytes({})), table));
    EXPECT_FALSE(readDeviceFile(dir.write("DSHORT.DEV", deviceFileBytes({}).substr(0, 79)), table));
    EXPECT_FALSE(readDeviceFile(dir.write("DEMPTY.DEV", ""), table));
    EXPECT_FALSE(readDeviceFile(dir.file("DMISSING.DEV"), table));
    std::filesystem::create_directory(dir.path() / "DFOLDER.DEV");
    EXPECT_FALSE(readDeviceFile(dir.path() / "DFOLDER.DEV", table));
    // Root can read a mode-0 file, so this case runs only for other users.
    if (::geteuid() != 0) {
        const auto locked = dir.write("DLOCKED.DEV", deviceFileBytes({}));
        ::chmod(locked.c_str(), 0);
        EXPECT_FALSE(readDeviceFile(locked, table));
    }
}

TEST(SeriesTable, SettingsAndNameLimit)
{
    // RegRoot=1 selects currentUser, and without DFWildCard the wild card is D*.*. Names are cut
    // to 29 characters, so the 36-character entry ends at '2'. A default table and the test table
    // both give localMachine.
    const auto table = SeriesTable(torv::platform::ProfileDocument::parse(
        "[Options]\nRegRoot=1\n[Series]\n5=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\n"));
    EXPECT_EQ(table.hive(), torv::platform::Hive::currentUser);
    EXPECT_EQ(table.wildCard(), "D*.*");
    EXPECT_EQ(table.lookup(5, 0).value_or(""), "ABCDEFGHIJKLMNOPQRSTUVWXYZ012");
    EXPECT_EQ(SeriesTable().hive(), torv::platform::Hive::localMachine);
    EXPECT_EQ(testTable().hive(), torv::platform::Hive::localMachine);
}

TEST(SeriesTable, LoadedFromTheProgramFolderInAnyCase)
{
    torv::test::TempDir dir;
    (void)dir.write("zarlin.ini", "[Options]\nDFWildCard=*.DEV\n[Series]\n7=LOW\n");
    // The table is read from zarlin.ini in the given folder; a folder without it still yields a
    // table, just without entries.
    const auto table = SeriesTable::load(dir.path());
    EXPECT_EQ(table.wildCard(), "*.DEV");
    EXPECT_EQ(table.lookup(7, 0).value_or(""), "LOW");
    EXPECT_FALSE(SeriesTable::load(dir.path() / "none").lookup(7, 0));
}

// Builds a header with the given word and letter and describes it together with a time text, which
// is used only when the other side has no header.
FileVersion versioned(std::uint16_t word, std::uint8_t letter,
                      const std::string& time = "2020-01-01 00:00:00")
{
    const std::string bytes = deviceFileBytes({1, 0, word, letter, "X"});
    return describeFile(asBytes(bytes), time);
}

// Empty bytes give an unversioned description that carries only the time text.
FileVersion timed(const std::string& time)
{
    return describeFile({}, time);
}

TEST(NewerThan, RuleCases)
{
    struct Case {
        const char* what;
        FileVersion source;
        FileVersion destination;
        bool newer;
    };
    // Words are compared first, and a greater word wins whatever the letters. At equal words the
    // letters decide, and equal versions are not newer. When either side lacks a header, both
    // sides are compared by their time texts, so a high version can lose to a later time.
    const Case cases[] = {
        {"V1.00 against V1.00", versioned(0x0100, 0), versioned(0x0100, 0), false},
        {"V1.00 against E1.00a", versioned(0x0100, 0), versioned(0x0100, 'a'), true},
        {"E1.00a against V1.00", versioned(0x0100, 'a'), versioned(0x0100, 0), true},
        {"greater word", versioned(0x0101, 0), versioned(0x0100, 'z'), true},
        {"smaller word", versioned(0x00FF, 'a'), versioned(0x0100, 0), false},
        {"letters b over a", versioned(0x0100, 'b'), versioned(0x0100, 'a'), true},
        {"letters a over b", versioned(0x0100, 'a'), versioned(0x0100, 'b'), false},
        {"same letter", versioned(0x0100, 'a'), versioned(0x0100, 'a'), false},
        // XOR 0x20 puts upper-case letters above lower-case ones: 'B' ^ 0x20 = 'b'.
        {"upper B over lower a", versioned(0x0100, 'B'), versioned(0x0100, 'a'), true},
        {"lower b over upper A", versioned(0x0100, 'b'), versioned(0x0100, 'A'), false},
        // Signed bytes: 0xA0 ^ 0x20 = 0x80 is negative.
        {"high letter is small", versioned(0x0100, 0xA0), versioned(0x0100, 'a'), false},
        {"later time", timed("2021-05-01 10:00:00"), timed("2021-05-01 09:59:59"), true},
        {"earlier time", timed("2020-05-01 10:00:00"), timed("2021-05-01 09:59:59"), false},
        {"equal times", timed("2021-05-01 10:00:00"), timed("2021-05-01 10:00:00"), false},
        {"versioned against timed uses times", versioned(0x0900, 0, "2019-01-01 00:00:00"),
         timed("2020-01-01 00:00:00"), false},
        {"timed against versioned uses times", timed("2022-01-01 00:00:00"),
         versioned(0x0900, 0, "2019-01-01 00:00:00"), true},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(isNewer(item.source, item.destination), item.newer) << item.what;
    }
}

// Only maker characters up to byte 29 are checked when describing for copying; changing byte 30 or
// byte 35 keeps the version.
TEST(FileVersion, OnlyTheFirst29MakerCharactersCount)
{
    std::string bytes = deviceFileBytes({1, 0, 0x0302, 'c', "X"});
    bytes[30] = 'Q'; // the last (blank) character of the maker text
    bytes[35] = 7;   // not checked for copying
    const auto version = describeFile(asBytes(bytes), "t");
    EXPECT_TRUE(version.versioned);
    EXPECT_EQ(version.text(), "E3.02c");
    // With byte 29 changed the version is gone, and text() falls back to the time text.
    bytes[29] = 'Q';
    EXPECT_FALSE(describeFile(asBytes(bytes), "t").versioned);
    EXPECT_EQ(describeFile(asBytes(bytes), "2020-01-02 03:04:05").text(), "2020-01-02 03:04:05");
    // A 42-byte prefix stops before the letter at byte 42, so it does not count as versioned.
    EXPECT_FALSE(describeFile(asBytes(bytes.substr(0, 42)), "t").versioned);
}

} // namespace

namespace {

TEST(SampleData, ShippedDeviceFilesAreRecognisedByTheShippedTable)
{
    // TORV_SOURCE_DIR is a macro naming the source tree root; the table comes from the same folder
    // as the samples.
    const std::filesystem::path folder = std::filesystem::path(TORV_SOURCE_DIR) / "data" / "devfiles";
    const auto table = torv::zarlin::SeriesTable::load(folder);
    struct Sample {
        const char* file;
        const char* device;
        const char* series;
        const char* version;
    };
    // Each entry lists the file, its device name, its series and its lower-case version text.
    const Sample samples[] = {{"DKT7F064.DEV", "KT7F0064SA", "KT7", "V1.00 "},
                              {"DKT7F128.DEV", "KT7F0128HA", "KT7", "E2.10a"},
                              {"DKT9A016.DEV", "KT9A0016", "KT9A", "V1.02 "},
                              {"DKS3L032.DEV", "KS3L0032", "KS3", "V3.01 "}};
    for (const auto& sample : samples) {
        const auto file = torv::zarlin::readDeviceFile(folder / sample.file, table);
        ASSERT_TRUE(file) << sample.file;
        EXPECT_EQ(file->header.deviceName, sample.device);
        EXPECT_EQ(file->seriesName, sample.series);
        EXPECT_EQ(torv::zarlin::versionText(file->header.version, torv::zarlin::DigitCase::lower),
                  sample.version);
    }
}

} // namespace
