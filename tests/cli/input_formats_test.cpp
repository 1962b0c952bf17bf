// ELF executables and raw binaries as load files, end to end: built with the
// toolchain, programmed into the simulator and compared with its flash, and
// refused when their data lies outside the device.
#include "tests/cli/cli_fixture.h"
#include "tests/support/elf_builder.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace torv::cli_test {
namespace {

using torv::test::patternBytes;

// 300 bytes, 0x12C, so the code spans 0x1000-0x112B.
const std::vector<uint8_t> kCode = patternBytes(300, 4);
// 40 bytes, 0x28, so the data spans 0x2000-0x2027. That is why hex-info's rangeEnd is 002027h.
const std::vector<uint8_t> kData = patternBytes(40, 11);

class InputFormats : public CliDeviceTest {
protected:
    // Every test in this fixture needs the rig, so it starts here instead of in each test.
    void SetUp() override { startRig(); }

    std::string bytesFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        return writeFile(name, std::string(bytes.begin(), bytes.end()));
    }

    // An executable linked by the toolchain: the code at 0x1000, initialised
    // data that runs at 0x80000 but is stored at 0x2000, and .bss beside it.
    std::string linkedElf()
    {
        std::string code = bytesFile("code.bin", kCode);
        std::string data = bytesFile("data.bin", kData);
        // AT(0x2000) sets the stored (physical) address apart from the 0x80000 run address. NOLOAD
        // keeps .bss out of the file, so neither 0x80000 nor 0x80100 should reach the flash.
        std::string script = writeFile("app.ld", "SECTIONS {\n"
                                                 "  .code 0x1000 : { *(.code) }\n"
                                                 "  .data2 0x80000 : AT(0x2000) { *(.data2) }\n"
                                                 "  .bss 0x80100 (NOLOAD) : { . += 0x40; }\n"
                                                 "}\n");
        std::string out = rig().dir().file("app.elf");
        struct Step {
            std::string program;
            std::vector<std::string> arguments;
        } steps[] = {
            {TORV_OBJCOPY,
             {"-I", "binary", "-O", "elf32-i386", "--rename-section", ".data=.code", code, code + ".o"}},
            {TORV_OBJCOPY,
             {"-I", "binary", "-O", "elf32-i386", "--rename-section", ".data=.data2", data, data + ".o"}},
            {TORV_LD, {"-m", "elf_i386", "-T", script, "-o", out, code + ".o", data + ".o"}},
        };
        for (const Step& step : steps) {
            CliRun run = runProgram(step.program, step.arguments);
            EXPECT_EQ(run.status, 0) << step.program << "\n" << run.err;
        }
        return out;
    }

    void expectFlashAt(uint32_t address, const std::vector<uint8_t>& bytes)
    {
        std::vector<uint8_t> flash = sim().flash();
        // Keeps the comparison below inside the flash the simulator returned.
        ASSERT_GE(flash.size(), address + bytes.size());
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), flash.begin() + address)) << std::hex << address;
    }

    // Blank everywhere but in the given spans.
    void expectBlankOutside(const std::vector<std::pair<uint32_t, size_t>>& spans)
    {
        std::vector<uint8_t> flash = sim().flash();
        // Erased flash reads 0xFF. The loop stops at the first stray byte, so a wide overwrite
        // gives one failure, not thousands.
        for (size_t a = 0; a < flash.size(); ++a) {
            bool inside = std::any_of(spans.begin(), spans.end(), [a](const auto& span) {
                return a >= span.first && a < span.first + span.second;
            });
            if (!inside && flash[a] != 0xFF) {
                ADD_FAILURE() << "written outside the data at " << std::hex << a;
                return;
            }
        }
    }
};

TEST_F(InputFormats, ALinkedElfFileIsProgrammedAtItsPhysicalAddresses)
{
    std::string elf = linkedElf();
    // With the verify option the run must both program and report "Flash Verifying finish!".
    CliRun run = cli({"program", "--options", "verify", elf});
    ASSERT_EQ(run.status, 0) << describe(run);
    EXPECT_TRUE(containsLine(run.outLines(), "Flash Verifying finish!")) << describe(run);
    expectFlashAt(0x1000, kCode);
    expectFlashAt(0x2000, kData);
    expectBlankOutside({{0x1000, kCode.size()}, {0x2000, kData.size()}});

    // The device now holds the file: the checksums over the chip agree.
    CliRun checksum = cli({"checksum", "--range", "chip", elf});
    EXPECT_EQ(checksum.status, 0) << describe(checksum);
    EXPECT_TRUE(containsLine(checksum.outLines(), "Checksums match.")) << describe(checksum);
}

TEST_F(InputFormats, HexInfoAndDumpOfAnElfFile)
{
    std::string elf = linkedElf();
    std::string dump = rig().dir().file("image.bin");
    CliRun run = runCli({"hex-info", elf, "--dump", dump});
    ASSERT_EQ(run.status, 0) << describe(run);
    std::vector<std::string> lines = run.outLines();
    EXPECT_TRUE(containsLine(lines, "path: " + elf)) << describe(run);
    EXPECT_TRUE(containsLine(lines, "rangeStart: 001000h")) << describe(run);
    EXPECT_TRUE(containsLine(lines, "rangeEnd: 002027h")) << describe(run);
    std::ifstream file(dump, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // The dump starts at rangeStart 0x1000, so the data sits at offset 0x1000. Its last byte is at
    // 0x1027, which needs at least 0x1028 bytes.
    ASSERT_GE(bytes.size(), 0x1028u);
    EXPECT_TRUE(std::equal(kCode.begin(), kCode.end(), bytes.begin()));
    EXPECT_TRUE(std::equal(kData.begin(), kData.end(), bytes.begin() + 0x1000));
    // The gap between the code and the data is filled with 0xFF.
    EXPECT_EQ(bytes[kCode.size()], 0xFF);
}

TEST_F(InputFormats, ARawBinaryAtItsOffset)
{
    struct Case {
        std::vector<std::string> format;
        uint32_t address;
    } cases[] = {
        {{"--offset", "0x400"}, 0x400},
        {{"--format", "bin", "--offset", "1C00h"}, 0x1C00},
        {{"--format", "bin"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        std::string bin = bytesFile("app.bin", kCode);
        std::vector<std::string> arguments{"epv", "--options", "blank,verify"};
        arguments.insert(arguments.end(), c.format.begin(), c.format.end());
        arguments.push_back(bin);
        CliRun run = cli(arguments);
        ASSERT_EQ(run.status, 0) << describe(run);
        expectFlashAt(c.address, kCode);
        expectBlankOutside({{c.address, kCode.size()}});
        // Erased after each case because expectBlankOutside checks the whole chip, and the
        // previous case's bytes would count as stray.
        CliRun erase = cli({"erase", "--options", "none"});
        ASSERT_EQ(erase.status, 0) << describe(erase);
    }
}

TEST_F(InputFormats, DataOutsideTheDeviceIsRefusedBeforeConnecting)
{
    // The device ends at 7FFFh; both files fit the library's image.
    std::string elf = writeFile(
        "high.elf", torv::test::elfFile({{PT_LOAD, 0x7FF0, 0x7FF0, patternBytes(0x20), 0, {}, {}}}));
    std::string bin = bytesFile("high.bin", patternBytes(0x20));
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"program", elf}, "the load file's data lies at 007FF0h-00800Fh, above the device's end 007FFFh"},
        {{"verify", "--offset", "0x7FF0", bin}, "above the device's end 007FFFh"},
        {{"program", "--offset", "0x1FFFF0", bin}, "lies beyond the load image's end 1FFFFFh"},
        {{"program", "--format", "elf", bin}, "not an ELF file"},
        {{"program", "--format", "hex", "--offset", "0", bin}, "--offset is for a raw binary"},
        {{"program", "--offset", "0", elf}, "an offset is for a raw binary"},
    };
    for (const Case& c : cases) {
        CliRun run = cli(c.arguments);
        EXPECT_EQ(run.status, 2) << describe(run);
        EXPECT_NE(run.err.find(c.error), std::string::npos) << describe(run);
        // No "Connected:" line shows that each refusal came before the device was contacted.
        EXPECT_EQ(lineStartingWith(run.outLines(), "Connected:"), "") << describe(run);
    }
    // An empty span list means every byte of the flash must still be 0xFF.
    expectBlankOutside({});
}

} // namespace
} // namespace torv::cli_test
