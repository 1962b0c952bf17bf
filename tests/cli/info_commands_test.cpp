// prm-info, hex-info and ports: run as the program, no device involved.
#include "tests/cli/cli_fixture.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace torv::cli_test {
namespace {

// Adds nothing to CliDeviceTest. These commands read files only, with no device involved.
class InfoCommands : public CliDeviceTest {};

std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // Reads the whole file as raw bytes. A missing file gives an empty vector, which the caller's
    // size assertion then reports.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST_F(InfoCommands, PrmInfoShowsTheRecordAndBothChecks)
{
    startRig();
    CliRun run = runCli({"prm-info", rig().prmPath()});
    EXPECT_EQ(run.status, 0) << describe(run);
    std::vector<std::string> lines = run.outLines();
    // Block 31 starts at 31 * 0x400 = 0x7C00 and ends at 0x7FFF, the device's end also shown by
    // area 0 and the entry's endAddress.
    for (const char* line :
         {"ffverText: 1.00", "fnameText: KT7F0032", "prmVersion: 0413h", "blockCount: 32",
          "  block 0: number 000  000000h-0003FFh", "  block 31: number 031  007C00h-007FFFh", "areaCount: 1",
          "  area 0: number 000  000000h-007FFFh", "entryCount: 1", "defaultFrequency: 10.00",
          "defaultMultiplyRate: 1.00", "defaultStartBlock: 0", "defaultEndBlock: 31",
          "optsetByte1: 02h (verify)", "optionBits: 00h (none)", "supportedCommands: 07h (chip, block, area)",
          "support check: passed", "checksum check: passed"}) {
        EXPECT_TRUE(containsLine(lines, line)) << line << "\n" << describe(run);
    }
    std::string entry = lineStartingWith(lines, "  entry 0: ");
    EXPECT_NE(entry.find("signature 10 7F 04 FE"), std::string::npos) << entry;
    EXPECT_NE(entry.find("endAddress 007FFFh"), std::string::npos) << entry;
    EXPECT_NE(entry.find("deviceName \"KT7F0032\""), std::string::npos) << entry;
    EXPECT_NE(entry.find("firmware 0123h 0000h"), std::string::npos) << entry;
    // Only the length is fixed, eight hex digits and "h", because the flag value itself is not
    // checked.
    EXPECT_EQ(lineStartingWith(lines, "deviceFlags: ").size(), std::string("deviceFlags: 00000003h").size());
}

TEST_F(InfoCommands, PrmInfoOfAFileThatFailsItsChecks)
{
    startRig();
    torv::test::PrmSpec spec;
    // Leaving out the checksum fails only the checksum check. The support check still passes, and
    // the run exits with status 2.
    spec.withChecksum = false;
    std::string path = writeFile("nosum.prm", torv::test::prmText(spec));
    CliRun run = runCli({"prm-info", path});
    EXPECT_EQ(run.status, 2) << describe(run);
    EXPECT_TRUE(containsLine(run.outLines(), "support check: passed")) << describe(run);
    EXPECT_TRUE(containsLine(run.outLines(), "checksum check: failed: ParameterFile CHECKSUM Error"))
        << describe(run);
    // A PRM path that does not exist gives status 2 and "ParameterFile Read Error" on stderr.
    CliRun missing = runCli({"prm-info", rig().dir().file("none.prm")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("ParameterFile Read Error"), std::string::npos) << describe(missing);
}

// A FIFO and an endless device are refused at once with exit status 2, by
// both reading commands.
TEST_F(InfoCommands, InfoOfAFifoOrAnEndlessDeviceEndsWithStatus2)
{
    startRig();
    const std::string fifo = rig().dir().file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    CliRunOptions options;
    // Reading a FIFO with no writer, or /dev/zero, would never end. The timeout turns such a hang
    // into a failed case.
    options.timeout = std::chrono::seconds(20); // a hang fails instead of blocking the suite
    for (const char* command : {"prm-info", "hex-info"}) {
        // Each pair of command and path is tried separately, so one refusal cannot hide the other.
        for (const std::string& path : {fifo, std::string("/dev/zero")}) {
            SCOPED_TRACE(std::string(command) + " " + path);
            CliRun run = runCli({command, path}, options);
            EXPECT_EQ(run.status, 2) << describe(run);
            EXPECT_NE(run.err.find("not a regular file"), std::string::npos) << describe(run);
        }
    }
}

TEST_F(InfoCommands, PrmInfoAsJson)
{
    startRig();
    CliRun run = runCli({"prm-info", rig().prmPath(), "--json"});
    EXPECT_EQ(run.status, 0) << describe(run);
    std::vector<std::string> lines = run.outLines();
    // Under --json the whole answer is a single object line, with numbers in decimal:
    // supportedCommands 07h appears as 7.
    ASSERT_EQ(lines.size(), 1u) << describe(run);
    ASSERT_TRUE(isJsonObjectLine(lines[0])) << lines[0];
    EXPECT_EQ(jsonField(lines[0], "fnameText"), "KT7F0032");
    EXPECT_EQ(jsonField(lines[0], "blockCount"), "32");
    EXPECT_EQ(jsonField(lines[0], "supportedCommands"), "7");
    EXPECT_EQ(jsonField(lines[0], "supportCheck"), "true");
    EXPECT_EQ(jsonField(lines[0], "checksumCheck"), "true");
    EXPECT_EQ(jsonField(lines[0], "deviceName"), "KT7F0032");
}

TEST_F(InfoCommands, HexInfoShowsRangeImageChecksumAndFileTime)
{
    startRig();
    // 0xCD bytes starting at 0x1234 end at 0x1234 + 0xCD - 1 = 0x1300, the rangeEnd expected
    // below.
    std::string hex = hexFile("app.hex", 0x1234, std::vector<uint8_t>(0xCD, 0x01)); // 0x1234..0x1300
    struct tm when = {};
    when.tm_year = 2021 - 1900;
    // tm_mon counts from 0. tm_isdst -1 lets mktime settle daylight saving itself, so fileTime
    // prints these same local fields.
    when.tm_mon = 2;
    when.tm_mday = 4;
    when.tm_hour = 5;
    when.tm_min = 6;
    when.tm_sec = 7;
    when.tm_isdst = -1;
    time_t stamp = mktime(&when);
    struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
    // Sets the access and modification times to the same stamp.
    ASSERT_EQ(utimensat(AT_FDCWD, hex.c_str(), times, 0), 0);
    std::string dump = rig().dir().file("app.bin");
    CliRun run = runCli({"hex-info", hex, "--dump", dump});
    EXPECT_EQ(run.status, 0) << describe(run);
    std::vector<std::string> lines = run.outLines();
    // checksum: 0 - 0xCD x 1 = 0xFF33
    for (const std::string& line :
         {"path: " + hex, std::string("rangeStart: 001234h"), std::string("rangeEnd: 001300h"),
          std::string("imageStart: 001230h"), std::string("imageLength: 000100h"),
          std::string("imageChecksum: FF33h"), std::string("fileTime: 2021/03/04 05:06:07")}) {
        EXPECT_TRUE(containsLine(lines, line)) << line << "\n" << describe(run);
    }
    std::vector<uint8_t> bytes = readBytes(dump);
    ASSERT_EQ(bytes.size(), 0x100u);
    std::vector<uint8_t> expected(0x100, 0xFF);
    // The dump covers imageStart 0x1230 for 0x100 bytes. The data therefore starts at offset
    // 0x1234 - 0x1230 = 4, and the rest stays 0xFF.
    std::fill(expected.begin() + 4, expected.begin() + 4 + 0xCD, 0x01);
    EXPECT_EQ(bytes, expected);
}

TEST_F(InfoCommands, HexInfoAsJsonAndOfABadFile)
{
    startRig();
    CliRun run = runCli({"hex-info", hexFile("app.hex", 0x100, {1, 2}), "--json"});
    EXPECT_EQ(run.status, 0) << describe(run);
    std::vector<std::string> lines = run.outLines();
    ASSERT_FALSE(lines.empty());
    const std::string& info = lines.back();
    // Bytes {1, 2} at 0x100 give 256 to 257 in decimal. The checksum is 0x10000 - (1 + 2) =
    // 0xFFFD.
    EXPECT_EQ(jsonField(info, "rangeStart"), "256");
    EXPECT_EQ(jsonField(info, "rangeEnd"), "257");
    EXPECT_EQ(jsonField(info, "imageChecksum"), std::to_string(0xFFFD));
    // "#no" is not a record, so hex-info fails with status 2 and names the load-file error.
    CliRun bad = runCli({"hex-info", writeFile("bad.hex", "#no\r\n")});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("Error on Load File"), std::string::npos) << describe(bad);
}

TEST_F(InfoCommands, PortsListsTheMapEntriesWhoseDeviceExists)
{
    startRig(); // COM1 in the rig's port folder, named by TORV_PORT_DIR
    // COM9 points at a path that does not exist, so the listing must leave it out and show only
    // COM1.
    std::filesystem::create_symlink(rig().dir().file("gone"), portDir() + "/COM9");
    char real[PATH_MAX];
    // The listing shows the resolved device, so the test resolves the simulator's path the same
    // way before comparing.
    ASSERT_NE(realpath(sim().devicePath().c_str(), real), nullptr);
    CliRun run = runCli({"ports"});
    EXPECT_EQ(run.status, 0) << describe(run);
    std::vector<std::string> lines = run.outLines();
    ASSERT_EQ(lines.size(), 1u) << describe(run);
    EXPECT_EQ(lines[0].rfind("COM1   " + std::string(real), 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("(map " + portDir() + "/COM1)"), std::string::npos) << lines[0];

    CliRun json = runCli({"ports", "--json"});
    std::vector<std::string> objects = json.outLines();
    ASSERT_EQ(objects.size(), 1u) << describe(json);
    EXPECT_EQ(jsonField(objects[0], "port"), "COM1");
    EXPECT_EQ(jsonField(objects[0], "number"), "1");
    EXPECT_EQ(jsonField(objects[0], "device"), real);
}

TEST_F(InfoCommands, AnEmptyPortDirListsAndOpensThroughTheUserMap)
{
    // TORV_PORT_DIR set but empty counts as unset for the lister and for
    // the library alike: both take COM7 from the user's map folder.
    startRig();
    // Gives the map folder config/torv/ports under a private XDG_CONFIG_HOME.
    const std::filesystem::path config = rig().dir().path() / "config";
    std::filesystem::create_directories(config / "torv" / "ports");
    std::filesystem::create_symlink(sim().devicePath(), config / "torv" / "ports" / "COM7");
    CliRunOptions options;
    // TORV_PORT_DIR is set to the empty string, not removed, so this covers the set-but-empty
    // case.
    options.setEnv = {"TORV_PORT_DIR=", "XDG_CONFIG_HOME=" + config.string()};

    CliRun list = runCli({"ports", "--json"}, options);
    EXPECT_EQ(list.status, 0) << describe(list);
    std::vector<std::string> objects = list.outLines();
    auto com7 = std::find_if(objects.begin(), objects.end(),
                             [](const std::string& line) { return jsonField(line, "port") == "COM7"; });
    ASSERT_NE(com7, objects.end()) << describe(list);
    EXPECT_EQ(jsonField(*com7, "map"), (config / "torv" / "ports" / "COM7").string());

    CliRun run = runCli({"--prm", rig().prmPath(), "--port", "7", "signature"}, options);
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_NE(run.out.find("Connected: "), std::string::npos) << describe(run);
}

} // namespace
} // namespace torv::cli_test
