// Cross-check with the standard tools: random images written as Intel HEX and
// S-records by srec_cat must load into exactly the bytes that objcopy and
// srec_cat read back from the same files.
#include "load_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>

using namespace loadtest;

namespace {

// Asks the shell's `command -v` for the tool, where exit status 0 means it is on PATH. Its output
// is thrown away, so a missing tool only decides whether the test is skipped.
bool haveTool(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command with its output silenced. A nonzero exit status fails the test, and the
// failure shows the command text.
void run(const std::string& command)
{
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

// Reads the whole file as raw bytes. Binary mode keeps the bytes exactly as the tool wrote them.
std::vector<uint8_t> readBytes(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Formats a number the way the srec_cat and objcopy arguments are built here, e.g. 0x1FFE00
// becomes "0x1ffe00".
std::string hex(uint32_t value)
{
    std::ostringstream out;
    out << "0x" << std::hex << value;
    return out.str();
}

// One run of random bytes that srec_cat places at `address`. The expected image is filled by
// copying at that offset, so address plus length must not pass PRR_IMAGE_SIZE.
struct Chunk {
    uint32_t address;
    uint32_t length;
};

// One file built by srec_cat. `intel` picks Intel HEX over S-records, and with it the file suffix,
// the -Intel or -Motorola reading option and objcopy's input format.
struct PeerCase {
    const char* name;
    bool intel;
    std::string output;            // srec_cat output options after the file name
    std::vector<Chunk> chunks;     // ascending, not overlapping
    std::optional<uint32_t> start; // S-records: execution start address (the end record)
};

// Lets gtest show the parameter by its case name in failure output.
void PrintTo(const PeerCase& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<PeerCase> peerCases()
{
    // The spread chunks cross 64 KiB boundaries: 0x1FFF0 plus 40 bytes ends at 0x20017, so Intel
    // files need extended address records. The last spread chunk ends at 0x1FFFFF, the top of the
    // image. The low chunks stay below 0x10000, so 2-byte S1 addresses can hold them.
    const std::vector<Chunk> spread{{0x0000, 300}, {0x1FFF0, 40}, {0x30000, 1000}, {0x1FFE00, 0x200}};
    const std::vector<Chunk> low{{0x0010, 700}, {0x8000, 0x1234}, {0xFF00, 0x100}};
    // In S2StartLowersRange the start 0x0100 lies below the data at 0x12345 and so becomes the
    // range start. In S2Block64StartAboveData the start 0x1F0000 lies above the data and leaves
    // the range alone.
    return {
        {"IntelBlock16", true, "-Intel -Output_Block_Size 16", spread, {}},
        {"IntelBlock32", true, "-Intel -Output_Block_Size 32", spread, {}},
        {"IntelBlock255", true, "-Intel -Output_Block_Size 255", spread, {}},
        {"IntelWhole2MiB", true, "-Intel -Output_Block_Size 32", {{0, PRR_IMAGE_SIZE}}, {}},
        {"S3Block16AboveFirstPage",
         false,
         "-Motorola -address-length=4 -Output_Block_Size 16",
         {{0x10000, 0x4000}, {0x1A0000, 0x123}},
         0x10000},
        {"S3Block32StartAtData", false, "-Motorola -address-length=4 -Output_Block_Size 32", spread, 0x0000},
        {"S2Block64StartAboveData",
         false,
         "-Motorola -address-length=3 -Output_Block_Size 64",
         {{0x12345, 5000}, {0x150000, 77}},
         0x1F0000},
        {"S2StartLowersRange",
         false,
         "-Motorola -address-length=3 -Output_Block_Size 20",
         {{0x12345, 5000}, {0x150000, 77}},
         0x0100},
        {"S1Block24", false, "-Motorola -address-length=2 -Output_Block_Size 24", low, 0x0010},
        {"S3Whole2MiB", false, "-Motorola -address-length=4 -Output_Block_Size 32", {{0, PRR_IMAGE_SIZE}}, 0},
    };
}

class PeerCheck : public testing::TestWithParam<PeerCase> {};

TEST_P(PeerCheck, ImageMatchesWhatObjcopyAndSrecCatRead)
{
    if (!haveTool("srec_cat") || !haveTool("objcopy")) {
        GTEST_SKIP() << "srec_cat or objcopy is not installed (scripts/install-deps installs them)";
    }
    const PeerCase& c = GetParam();
    TempDir dir;

    // The truth: random chunks in an otherwise blank image.
    std::mt19937 random(static_cast<uint32_t>(std::hash<std::string>{}(c.name)));
    // Addresses no chunk writes stay 0xFF, the same value both tools are told to fill gaps with
    // below.
    std::vector<uint8_t> expected(PRR_IMAGE_SIZE, 0xFF);
    std::string sources;
    // Each chunk goes to its own binary file, and srec_cat's -offset places it. The generator is
    // seeded from the case name, so a failing case gives the same bytes on every run.
    for (size_t i = 0; i < c.chunks.size(); ++i) {
        const Chunk& chunk = c.chunks[i];
        std::string bytes(chunk.length, '\0');
        for (char& b : bytes) {
            b = static_cast<char>(random() & 0xFF);
        }
        std::copy(bytes.begin(), bytes.end(), expected.begin() + chunk.address);
        const std::string part = dir.write("chunk" + std::to_string(i) + ".bin", bytes);
        sources += " " + part + " -Binary -offset " + hex(chunk.address);
    }
    const std::string loadFile = dir.file(c.intel ? "image.hex" : "image.mot");
    // The command looks like "srec_cat <dir>/chunk0.bin -Binary -offset 0x0 ... -o <dir>/image.hex
    // -Intel -Output_Block_Size 16".
    std::string make = "srec_cat" + sources + " -o " + loadFile + " " + c.output;
    // Intel cases leave start empty, so their range starts at the lowest data address.
    if (c.start) {
        make += " -execution-start-address=" + hex(*c.start);
    }
    run(make);

    const Loaded loaded =
        loadText(std::string(std::istreambuf_iterator<char>(std::ifstream(loadFile).rdbuf()), {}));
    ASSERT_TRUE(loaded.opened);
    ASSERT_EQ(loaded.status, PRR_LOAD_COMPLETE);
    // dataLow and dataHigh rely on the chunks being in ascending order. For spread they are 0x0000
    // and 0x1FFE00 + 0x200 - 1 = 0x1FFFFF.
    const uint32_t dataLow = c.chunks.front().address;
    const uint32_t dataHigh = c.chunks.back().address + c.chunks.back().length - 1;
    // An end record's start address can only lower the range start: for S2StartLowersRange,
    // min(0x0100, 0x12345) gives 0x0100. The range end always comes from the data.
    EXPECT_EQ(loaded.rangeStart, c.start ? std::min(*c.start, dataLow) : dataLow);
    EXPECT_EQ(loaded.rangeEnd, dataHigh);
    ASSERT_TRUE(loaded.image == expected) << "image differs from the bytes written";

    // objcopy: the bytes from the lowest to the highest data address, gaps 0xFF.
    const std::string fromObjcopy = dir.file("objcopy.bin");
    // objcopy's binary output begins at the lowest data address, whatever the start address is. So
    // its size must equal the data span, and it is compared with the loaded image from dataLow on.
    run(std::string("objcopy -I ") + (c.intel ? "ihex" : "srec") + " -O binary --gap-fill 0xff " + loadFile +
        " " + fromObjcopy);
    const std::vector<uint8_t> objcopyBytes = readBytes(fromObjcopy);
    ASSERT_EQ(objcopyBytes.size(), dataHigh - dataLow + 1);
    EXPECT_TRUE(std::equal(objcopyBytes.begin(), objcopyBytes.end(), loaded.image.begin() + dataLow));

    // srec_cat: the whole 2 MiB, 0xFF where no record writes.
    const std::string fromSrecCat = dir.file("srec_cat.bin");
    // `-fill 0xFF 0 <size>` pads every address that no record writes, so the output covers the
    // whole image and is compared with it in one piece.
    run("srec_cat " + loadFile + (c.intel ? " -Intel" : " -Motorola") + " -fill 0xFF 0 " +
        hex(PRR_IMAGE_SIZE) + " -o " + fromSrecCat + " -Binary");
    EXPECT_TRUE(readBytes(fromSrecCat) == loaded.image);

    // The checksum is the 16-bit two's complement of the byte sum from rangeStart to rangeEnd,
    // with 0xFF gap bytes included. For example, bytes 01 and 02 sum to 3 and give 0xFFFD.
    uint32_t sum = 0;
    for (uint32_t a = loaded.rangeStart; a <= loaded.rangeEnd; ++a) {
        sum += loaded.image[a];
    }
    EXPECT_EQ(loaded.checksum, static_cast<uint16_t>(0u - sum));
}

// Test names come from the case names, which hold only letters and digits as gtest requires.
INSTANTIATE_TEST_SUITE_P(LoadPeer, PeerCheck, testing::ValuesIn(peerCases()),
                         [](const testing::TestParamInfo<PeerCase>& p) { return std::string(p.param.name); });

} // namespace
