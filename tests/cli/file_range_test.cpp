// --range file: erase, blank check, program and checksum over only the
// blocks that the load file's data covers.
#include "tests/cli/cli_fixture.h"

#include <algorithm>

namespace torv::cli_test {
namespace {

using torv::test::patternBytes;

// 1 KiB blocks: the data at 0900h-0CFFh lies in blocks 2 and 3.
const std::vector<uint8_t> kData = patternBytes(0x400, 6);
// Start of the load file's data; with kData's 400h bytes, the data ends at 0CFFh.
constexpr uint32_t kDataStart = 0x900;
// Every case, whatever its command, must print this range line.
const std::string kRangeLine = "Range: blocks 2 to 3 (000800h-000FFFh), the load file's data";

// Writes a single 00h, so the byte reads as written where FFh would mean erased.
void dirtyAt(torv::sim::Simulator& sim, uint32_t address)
{
    const uint8_t bytes[] = {0x00};
    sim.setFlash(address, bytes);
}

struct FileRangeCase {
    const char* name;
    std::vector<uint32_t> dirty; // written bytes before the run
    std::vector<std::string> arguments;
    int status;
    std::string result;               // start of the last line
    // Each of these must still read 00h after the run.
    std::vector<uint32_t> stillDirty; // addresses left written after the run
    // Each of these must read FFh after the run.
    std::vector<uint32_t> nowBlank;   // addresses blank after the run
};

class FileRange : public CliDeviceTest {};

// Each case dirties some addresses, runs with "--range file" and the load file added, then checks
// which bytes changed: inside 0800h-0FFFh they may change, outside they must not.
TEST_F(FileRange, OnlyTheBlocksOfTheData)
{
    // Block 2 is 0800h-0BFFh and block 3 is 0C00h-0FFFh. Erase clears 0A00h but not 0100h or
    // 1200h; 0C00h fails the blank check; 07FFh and 1000h lie just outside, so blank passes;
    // program leaves 0800h-08FFh, before the data, erased; epv erases 0850h before programming.
    const FileRangeCase cases[] = {
        {"erase",
         {0x100, 0xA00, 0x1200},
         {"erase", "--options", "none"},
         0,
         "Result: OK",
         {0x100, 0x1200},
         {0xA00}},
        {"blank check of written blocks", {0x0C00}, {"blank"}, 1, "Result: FAILED (not blank.)", {0xC00}, {}},
        {"blank check beside written blocks",
         {0x7FF, 0x1000},
         {"blank"},
         0,
         "Result: OK",
         {0x7FF, 0x1000},
         {}},
        {"program streams two blocks",
         {0x100},
         {"program", "--options", "none"},
         0,
         "Result: OK, 2048 bytes",
         {0x100},
         {0x800, 0x8FF}},
        {"epv erases only those blocks",
         {0x100, 0x850},
         {"epv", "--options", "blank"},
         0,
         "Result: OK, 2048 bytes",
         {0x100},
         {0x850}},
    };
    for (const FileRangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        startRig();
        for (uint32_t address : c.dirty) {
            dirtyAt(sim(), address);
        }
        std::string hex = hexFile("app.hex", kDataStart, kData);
        std::vector<std::string> arguments = c.arguments;
        // The range and the load file are added at the end, so arguments.front() stays the command
        // name.
        arguments.insert(arguments.end(), {"--range", "file", hex});
        CliRun run = cli(arguments);
        std::vector<std::string> lines = run.outLines();
        EXPECT_EQ(run.status, c.status) << describe(run);
        EXPECT_TRUE(containsLine(lines, kRangeLine)) << describe(run);
        ASSERT_FALSE(lines.empty()) << describe(run);
        EXPECT_EQ(lines.back().rfind(c.result, 0), 0u) << describe(run);
        std::vector<uint8_t> flash = sim().flash();
        for (uint32_t address : c.stillDirty) {
            EXPECT_EQ(flash.at(address), 0x00) << std::hex << address;
        }
        for (uint32_t address : c.nowBlank) {
            EXPECT_EQ(flash.at(address), 0xFF) << std::hex << address;
        }
        // Only commands that program, and only when they succeed, must leave kData in place at
        // 0900h.
        if (arguments.front() != "erase" && arguments.front() != "blank" && c.status == 0) {
            EXPECT_TRUE(std::equal(kData.begin(), kData.end(), flash.begin() + kDataStart));
        }
        TearDown();
    }
}

// The device's checksum over blocks 2-3 must match the file's, and hex-info must give the same sum
// from the file alone.
TEST_F(FileRange, TheChecksumOfTheDataBlocks)
{
    startRig();
    sim().setFlash(kDataStart, kData);
    dirtyAt(sim(), 0x100); // outside the file's blocks: not summed
    std::string hex = hexFile("app.hex", kDataStart, kData);
    CliRun run = cli({"checksum", "--range", "file", hex});
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_TRUE(containsLine(run.outLines(), "Checksums match.")) << describe(run);
    EXPECT_NE(lineStartingWith(run.outLines(), "File checksum: [").find("over 000800h-000FFFh"),
              std::string::npos)
        << describe(run);
    // hex-info gives the same sum over the same blocks, without a device.
    std::string device = lineStartingWith(run.outLines(), "CHECK SUM: [");
    // "CHECK SUM: [" is 12 characters, then 4 hex digits and "]", 17 in all; that prefix is looked
    // for in hex-info's output.
    ASSERT_GE(device.size(), 17u) << describe(run);
    // hex-info gets the rig's PRM file and the same load file, but no port.
    CliRun info = runCli({"--prm", rig().prmPath(), "--range", "file", "hex-info", hex});
    EXPECT_EQ(info.status, 0) << describe(info);
    EXPECT_TRUE(containsLine(info.outLines(), device.substr(0, 17) + " over 000800h-000FFFh"))
        << describe(info);
}

// Misusing --range file or a load-file argument ends with exit status 2 and the message on
// standard error, before any connect.
TEST_F(FileRange, UsageErrors)
{
    startRig();
    std::string hex = hexFile("app.hex", kDataStart, kData);
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"blank", "--range", "file"}, "--range file takes the blocks of a load file: blank LOADFILE"},
        {{"checksum", "--range", "file"}, "--range file takes the blocks of a load file: checksum LOADFILE"},
        {{"erase", hex}, "erase takes a load file only with --range file"},
        {{"blank", "--range", "chip", hex}, "blank takes a load file only with --range file"},
        {{"erase", "--range", "files", hex}, "expected chip, block, block:S-E, area, area:S-E or file"},
    };
    for (const Case& c : cases) {
        CliRun run = cli(c.arguments);
        EXPECT_EQ(run.status, 2) << describe(run);
        EXPECT_NE(run.err.find(c.error), std::string::npos) << describe(run);
        EXPECT_EQ(lineStartingWith(run.outLines(), "Connected:"), "") << describe(run);
    }
}

} // namespace
} // namespace torv::cli_test
