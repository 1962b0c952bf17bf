// Raw binaries and ELF executables as load files: their pieces of data, the
// Intel HEX text made of them, and the image the library's reader builds
// from it, with the original file's path and time.
#include "frontend/image_segments.h"
#include "frontend/input_files.h"
#include "tests/support/elf_builder.h"
#include "tests/support/load_files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <string>
#include <vector>

namespace torv::frontend {
namespace {

using test::elfFile;
using test::ElfPiece;
using test::patternBytes;

// Views the string's characters as bytes without a copy, so the span is valid only while the
// string lives; each caller passes a string that outlives the elfSegments call.
std::span<const uint8_t> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The errors carry paths and details around the fixed phrases, so the tests look for a part rather
// than compare whole texts.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(BinarySegments, TheWholeFileAtTheOffset)
{
    std::vector<uint8_t> bytes = patternBytes(300, 3);
    // A raw binary becomes exactly one segment holding every byte of the file, placed at the given
    // offset.
    SegmentRead read = binarySegments(bytes, 0x1F00);
    ASSERT_EQ(read.error, "");
    ASSERT_EQ(read.segments.size(), 1u);
    EXPECT_EQ(read.segments[0].address, 0x1F00u);
    EXPECT_EQ(read.segments[0].bytes, bytes);
}

// Sixteen bytes at PRR_IMAGE_SIZE - 16 end on the last image byte; one byte later the end passes
// it and the message names the last address 1FFFFFh.
TEST(BinarySegments, RefusesAnEmptyFileAndOneBeyondTheImage)
{
    std::vector<uint8_t> sixteen(16, 0xA5);
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t offset;
        const char* error; // empty: accepted
    } cases[] = {
        {{}, 0, "an empty file"},
        {sixteen, PRR_IMAGE_SIZE - 16, ""}, // ends on the image's last byte
        {sixteen, PRR_IMAGE_SIZE - 15, "beyond the load image's end 1FFFFFh"},
        {sixteen, 0xFFFFFFF8u, "beyond the load image's end"}, // the end wraps 32 bits
    };
    for (const Case& c : cases) {
        SegmentRead read = binarySegments(c.bytes, c.offset);
        // An empty expected error marks an accepted case, and only the error text is checked then;
        // a refused case must also leave no partial segments behind.
        if (std::string(c.error).empty()) {
            EXPECT_EQ(read.error, "") << c.offset;
        } else {
            EXPECT_TRUE(contains(read.error, c.error)) << c.offset << ": " << read.error;
            EXPECT_TRUE(read.segments.empty());
        }
    }
}

TEST(ElfSegments, LoadableFileBytesAtTheirPhysicalAddresses)
{
    std::vector<uint8_t> code = patternBytes(0x120, 1);
    std::vector<uint8_t> data = patternBytes(0x20, 9);
    // Only PT_LOAD pieces with file bytes count: the PT_NOTE and the .bss-only piece give no
    // segment, and the extra 0x40 of memory size is not filled into the data segment.
    for (unsigned char elfClass : {ELFCLASS32, ELFCLASS64}) {
        std::string file = elfFile(
            {
                // Initialised data: run at 0x80000, stored after the code.
                {PT_LOAD, 0x1120, 0x80000, data, 0x40, {}, {}},
                {PT_NOTE, 0x3000, 0x3000, patternBytes(8), 0, {}, {}},
                {PT_LOAD, 0x1000, 0x1000, code, 0, {}, {}},
                {PT_LOAD, 0x90000, 0x90000, {}, 0x100, {}, {}}, // .bss only
            },
            elfClass);
        SegmentRead read = elfSegments(bytesOf(file));
        ASSERT_EQ(read.error, "") << int(elfClass);
        // Segments come out in address order, not header order: the code listed third is first at
        // 0x1000, and the data follows at 0x1120 = 0x1000 + 0x120, its physical address rather
        // than 0x80000.
        ASSERT_EQ(read.segments.size(), 2u);
        EXPECT_EQ(read.segments[0].address, 0x1000u);
        EXPECT_EQ(read.segments[0].bytes, code);
        EXPECT_EQ(read.segments[1].address, 0x1120u);
        EXPECT_EQ(read.segments[1].bytes, data);
    }
}

TEST(ElfSegments, UntrustedHeadersAreRefused)
{
    std::vector<uint8_t> bytes = patternBytes(64);
    // A valid one-segment file that the cases cut short or change: the sixth and seventh piece
    // fields replace the stored file offset and file size.
    std::string good = elfFile({{PT_LOAD, 0x100, 0x100, bytes, 0, {}, {}}});
    struct Case {
        const char* what;
        std::string file;
        const char* error;
    } cases[] = {
        {"not an ELF file", ":00000001FF\n", "not an ELF file"},
        {"empty", "", "not an ELF file"},
        {"cut inside the file header", good.substr(0, 20), "damaged ELF"},
        {"cut inside the segment", good.substr(0, good.size() - 1), "reach past the end of the file"},
        {"offset past the file", elfFile({{PT_LOAD, 0x100, 0x100, bytes, 0, 0xFFFFFF00u, {}}}),
         "reach past the end of the file"},
        {"size past the file", elfFile({{PT_LOAD, 0x100, 0x100, bytes, 0, {}, 0xFFFFFFF0u}}),
         "reach past the end of the file"},
        {"offset and size wrap 64 bits",
         elfFile({{PT_LOAD, 0x100, 0x100, bytes, 0, 0x10, 0xFFFFFFFFFFFFFFF8ull}}, ELFCLASS64),
         "reach past the end of the file"},
        {"address beyond the image", elfFile({{PT_LOAD, PRR_IMAGE_SIZE - 32, 0, bytes, 0, {}, {}}}),
         "beyond the load image's end"},
        {"address beyond 32 bits", elfFile({{PT_LOAD, 0x100000000ull, 0, bytes, 0, {}, {}}}, ELFCLASS64),
         "does not fit 32 bits"},
        {"overlapping segments",
         elfFile({{PT_LOAD, 0x100, 0x100, bytes, 0, {}, {}}, {PT_LOAD, 0x120, 0x120, bytes, 0, {}, {}}}),
         "overlap at 000120h"},
        {"no loadable segment", elfFile({{PT_NOTE, 0x100, 0x100, bytes, 0, {}, {}}}), "no loadable segment"},
        {"no program headers", elfFile({}), "no loadable segment"},
    };
    // Every refusal leaves the segment list empty, whatever the cause.
    for (const Case& c : cases) {
        SegmentRead read = elfSegments(bytesOf(c.file));
        EXPECT_TRUE(contains(read.error, c.error)) << c.what << ": " << read.error;
        EXPECT_TRUE(read.segments.empty()) << c.what;
    }
}

TEST(IntelHexText, RecordsByTheRules)
{
    // 0x1FFF8 + 8 = 0x20000, so eight bytes fit before the boundary; a type 04 record with base
    // 0002 comes next, and the last two bytes restart at offset 0000.
    std::vector<ImageSegment> segments{{0x1FFF8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}};
    // The record that would cross 64 KiB stops at the boundary; the next page gets its base first.
    EXPECT_EQ(intelHexText(segments), ":020000040001F9\n"
                                      ":08FFF8000102030405060708DD\n"
                                      ":020000040002F8\n"
                                      ":02000000090AEB\n"
                                      ":00000001FF\n");
    // With no segments only the end-of-file record remains.
    EXPECT_EQ(intelHexText({}), ":00000001FF\n");
}

// Reads `name` (written with `content`) in the given format; the image bytes
// are compared by the caller.
struct FormatRead : ::testing::Test {
    test::TempDir dir;

    // Writes the file, fixes its times, then reads it with no progress callback, so only the
    // result and its last record can be checked.
    LoadResult read(const std::string& name, const std::string& content, InputSpec spec)
    {
        std::string path = dir.write(name, content);
        // A fixed modification time: the image must carry it, not the time of the conversion.
        struct utimbuf times {};
        times.actime = times.modtime = 946782245; // 2000-01-02 03:04:05 UTC
        EXPECT_EQ(::utime(path.c_str(), &times), 0);
        return readLoadFile(path, {}, spec);
    }

    // Compares the expected bytes with the image starting at address; the ASSERT only leaves this
    // helper, so the calling test goes on.
    static void expectBytes(const LoadImage& image, uint32_t address, const std::vector<uint8_t>& bytes)
    {
        ASSERT_NE(image.imageData, nullptr);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), image.imageData + address)) << std::hex << address;
    }
};

TEST_F(FormatRead, BinaryAndElfGiveTheImageOfTheirData)
{
    // 0x8000 + 0x12345 - 1 = 0x1A344, past 0x10000, so the HEX text built from it needs a
    // page-base record partway through.
    std::vector<uint8_t> code = patternBytes(0x12345, 7); // crosses a 64 KiB page
    std::vector<uint8_t> data = patternBytes(0x33, 2);
    // The data's physical address directly follows the code, so the image range runs unbroken from
    // 0x8000 to 0x8000 + 0x12345 + 0x33 - 1 = 0x1A377.
    std::string elf = elfFile({{PT_LOAD, 0x8000, 0x8000, code, 0, {}, {}},
                               {PT_LOAD, 0x8000 + code.size(), 0x80000, data, 0x10, {}, {}}});
    struct Case {
        const char* name;
        std::string content;
        InputSpec spec;
        uint32_t start;
        uint32_t end;
    } cases[] = {
        {"app.bin",
         std::string(code.begin(), code.end()),
         {InputFormat::Binary, 0x8000},
         0x8000,
         0x8000 + 0x12345 - 1},
        {"app.raw",
         std::string(code.begin(), code.end()),
         {InputFormat::Auto, 0x8000},
         0x8000,
         0x8000 + 0x12345 - 1},
        {"app.elf", elf, {InputFormat::Auto, {}}, 0x8000, 0x8000 + 0x12345 + 0x33 - 1},
        {"app.out", elf, {InputFormat::Elf, {}}, 0x8000, 0x8000 + 0x12345 + 0x33 - 1},
    };
    // The cases cover a binary named by its format, a binary chosen under Auto by its offset, an
    // ELF chosen under Auto, and an ELF named by its format despite its .out name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadResult result = read(c.name, c.content, c.spec);
        ASSERT_NE(result.image, nullptr) << result.error;
        const LoadImage& image = *result.image;
        EXPECT_EQ(image.rangeStart, c.start);
        EXPECT_EQ(image.rangeEnd, c.end);
        expectBytes(image, 0x8000, code);
        // Only the ELF cases reach past the code, so the data is checked only there.
        if (c.end > 0x8000 + code.size()) {
            expectBytes(image, 0x8000 + static_cast<uint32_t>(code.size()), data);
        }
        // The bytes just after the range and just before 0x8000 stay 0xFF, showing nothing is
        // written outside the segments.
        EXPECT_EQ(image.imageData[c.end + 1], 0xFF);
        EXPECT_EQ(image.imageData[0x7FFF], 0xFF);
        // The image names the file the user gave, not any HEX text made from it, and its date is
        // the fixed time that read sets.
        EXPECT_EQ(std::string(image.path), dir.file(c.name));
        ASSERT_TRUE(result.last.has_value());
        EXPECT_EQ(result.last->fileYear, 2000);
        EXPECT_EQ(result.last->fileMonth, 1);
    }
}

TEST_F(FormatRead, FailuresNameTheFileAndTheCause)
{
    // The cases refuse an offset given for an ELF under Auto, an ELF cut to 60 bytes, an empty
    // binary, a .bin file under Auto without an offset, and HEX text forced to be read as ELF.
    std::string elf = elfFile({{PT_LOAD, 0x100, 0x100, patternBytes(16), 0, {}, {}}});
    struct Case {
        const char* name;
        std::string content;
        InputSpec spec;
        const char* cause;
    } cases[] = {
        {"a.elf", elf, {InputFormat::Auto, 0x100}, "an offset is for a raw binary"},
        {"b.elf", elf.substr(0, 60), {InputFormat::Elf, {}}, "ELF file: "},
        {"c.bin", "", {InputFormat::Binary, {}}, "raw binary: an empty file"},
        {"d.bin", "\x01\x02", {InputFormat::Auto, {}}, "a raw binary needs its format or an offset"},
        {"e.hex", ":00000001FF\n", {InputFormat::Elf, {}}, "not an ELF file"},
    };
    for (const Case& c : cases) {
        LoadResult result = read(c.name, c.content, c.spec);
        EXPECT_EQ(result.image, nullptr) << c.name;
        // Every failure starts with kLoadFileError followed by " (", the file's path and ": ",
        // then the cause.
        EXPECT_TRUE(contains(result.error, std::string(kLoadFileError) + " (" + dir.file(c.name) + ": "))
            << result.error;
        EXPECT_TRUE(contains(result.error, c.cause)) << c.name << ": " << result.error;
    }
    LoadResult missing = readLoadFile(dir.file("missing.bin"), {}, {InputFormat::Binary, 0});
    EXPECT_TRUE(contains(missing.error, "No such file or directory")) << missing.error;
    // A folder is named as such even when the format was given explicitly.
    LoadResult folder = readLoadFile(dir.path().string(), {}, {InputFormat::Elf, {}});
    EXPECT_TRUE(contains(folder.error, "a folder")) << folder.error;
}

TEST(InputFormatNames, AddressesAndFormats)
{
    struct AddressCase {
        const char* text;
        bool ok;
        uint32_t value;
    } addresses[] = {
        {"0x1000", true, 0x1000},  {"0X1f", true, 0x1F},      {"1000h", true, 0x1000}, {"4096", true, 4096},
        {"0xFFFFFFFF", true, ~0u}, {"0x100000000", false, 0}, {"", false, 0},          {"0x", false, 0},
        {"h", false, 0},           {"12x", false, 0},         {"-1", false, 0},        {"0x 10", false, 0},
    };
    for (const AddressCase& c : addresses) {
        uint32_t value = 0;
        EXPECT_EQ(parseAddress(c.text, value), c.ok) << c.text;
        // On a refusal the value is not checked, so its content after failure is left open.
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    // Every name maps to a format whose name reads back unchanged; other spellings such as "ihex"
    // are refused.
    for (const char* name : {"auto", "hex", "bin", "elf"}) {
        std::optional<InputFormat> format = inputFormatByName(name);
        ASSERT_TRUE(format.has_value()) << name;
        EXPECT_EQ(inputFormatName(*format), name);
    }
    EXPECT_FALSE(inputFormatByName("ihex").has_value());
}

} // namespace
} // namespace torv::frontend
