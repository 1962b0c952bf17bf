// --dry-run: the whole resolution of a device command is printed (text and
// JSON) and no port is touched: a port that does not exist still resolves,
// and a pseudo-terminal behind the port keeps its settings.
#include "tests/cli/cli_fixture.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace torv::cli_test {
namespace {

using torv::test::patternBytes;

class DryRun : public CliDeviceTest {};

// Blocks are 400h bytes: the data at 0900h-0CFFh gives 900h/400h = 2 and CFFh/400h = 3, so the
// printed range is blocks 2 to 3, 000800h-000FFFh.
TEST_F(DryRun, PrintsTheResolutionAndSendsNothing)
{
    startRig();
    std::string hex = hexFile("app.hex", 0x900, patternBytes(0x400));
    CliRun run =
        cli({"--dry-run", "--freq", "4.5", "--range", "file", "--security", "program", "program", hex});
    ASSERT_EQ(run.status, 0) << describe(run);
    std::vector<std::string> lines = run.outLines();
    for (const char* line : {"Dry run: nothing is sent to any port.", "Command: program",
                             "Frequency: 4.50 MHz (--freq)", "Multiply rate: 1.00 (PRM file default)",
                             "Range: block 2 to 3 (000800h-000FFFh) (--range file: the load file's data)",
                             "Security flags: program (--security)"}) {
        EXPECT_TRUE(containsLine(lines, line)) << line << "\n" << describe(run);
    }
    EXPECT_TRUE(containsLine(lines, "Port: COM1 (COM1, " + sim().devicePath() + ")")) << describe(run);
    // lineStartingWith returns the whole line, so comparing it with the prefix requires the line
    // to end right there.
    EXPECT_EQ(lineStartingWith(lines, "Load file: " + hex + ", data 000900h-000CFFh, format hex"),
              "Load file: " + hex + ", data 000900h-000CFFh, format hex")
        << describe(run);
    EXPECT_EQ(lineStartingWith(lines, "Connected:"), "") << describe(run);
    EXPECT_EQ(lineStartingWith(lines, "Result:"), "") << describe(run);
    // Nothing was sent: the simulator saw no commands and no violations, and flash still reads FFh
    // throughout.
    EXPECT_TRUE(sim().commands().empty());
    EXPECT_TRUE(sim().violations().empty());
    EXPECT_TRUE(std::all_of(sim().flash().begin(), sim().flash().end(), [](uint8_t b) { return b == 0xFF; }));
}

// block:1-2 covers 000400h-000BFFh, which is 800h bytes: the expected streamBytes of 2048.
TEST_F(DryRun, OneJsonObjectWithTheResolvedValues)
{
    startRig();
    CliRun run = cli({"--dry-run", "--json", "--options", "blank,checksum", "--range", "block:1-2", "erase"});
    ASSERT_EQ(run.status, 0) << describe(run);
    std::vector<std::string> lines = run.outLines();
    // Only the single dry-run object is printed, with no load, connect or result records.
    ASSERT_EQ(lines.size(), 1u) << describe(run);
    ASSERT_TRUE(isJsonObjectLine(lines[0])) << describe(run);
    struct Field {
        const char* key;
        const char* value;
    } fields[] = {
        {"source", "dry-run"},     {"command", "erase"},
        {"device", "KT7F0032"},    {"range", "block 1 to 2 (000400h-000BFFh)"},
        {"streamBytes", "2048"},   {"commandOptions", "blank,checksum"},
        {"securityFlags", "none"},
    };
    for (const Field& field : fields) {
        EXPECT_EQ(jsonField(lines[0], field.key), field.value) << field.key << "\n" << describe(run);
    }
    EXPECT_TRUE(sim().commands().empty());
}

// A dry run still checks its inputs: 20h bytes at 7FF0h end at 800Fh, above the device's end at
// 007FFFh, and --freq 99 is refused; both exit with status 2 and send nothing.
TEST_F(DryRun, InputErrorsStayErrors)
{
    startRig();
    std::string high = hexFile("high.hex", 0x7FF0, patternBytes(0x20));
    CliRun run = cli({"--dry-run", "program", high});
    EXPECT_EQ(run.status, 2) << describe(run);
    EXPECT_NE(run.err.find("above the device's end 007FFFh"), std::string::npos) << describe(run);
    CliRun freq = cli({"--dry-run", "--freq", "99", "signature"});
    EXPECT_EQ(freq.status, 2) << describe(freq);
    EXPECT_TRUE(sim().commands().empty());
}

// Sets up a port folder whose only entry is a COM5 link to a pseudo-terminal at 1200 baud in
// canonical mode, then checks that a dry run leaves those settings alone and sends no byte.
TEST(DryRunPorts, AMissingPortResolvesAndAPtyKeepsItsSettings)
{
    test::TempDir dir;
    dir.write("dev.prm", torv::test::prmText({}));
    int master = -1;
    int slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(slave, &before), 0);
    before.c_lflag |= ICANON;
    ASSERT_EQ(::cfsetspeed(&before, B1200), 0);
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &before), 0);
    // Through TORV_PORT_DIR, "--port 5" resolves to this link, while COM6 has no link at all.
    std::filesystem::create_symlink(name, dir.path() / "COM5");

    CliRunOptions options;
    options.setEnv = {"TORV_PORT_DIR=" + dir.path().string()};
    CliRun run = runCli({"--prm", dir.file("dev.prm"), "--port", "5", "--port", "COM6", "--dry-run", "blank"},
                        options);
    EXPECT_EQ(run.status, 0) << describe(run);
    std::vector<std::string> lines = run.outLines();
    EXPECT_TRUE(containsLine(lines, "Port: COM5 (COM5, " + std::string(name) + ")")) << describe(run);
    // COM6 still resolves, to its path in the folder, and is marked missing instead of failing the
    // run.
    EXPECT_TRUE(containsLine(lines, "Port: COM6 (COM6, " + dir.file("COM6") + ", missing)")) << describe(run);

    termios after{};
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    // An unchanged speed and an unchanged ICANON flag mean torv-cli did not configure the
    // terminal.
    EXPECT_EQ(::cfgetospeed(&after), static_cast<speed_t>(B1200)) << "the port was set up";
    EXPECT_NE(after.c_lflag & ICANON, 0u) << "the port was made raw";
    char byte = 0;
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    EXPECT_EQ(::read(master, &byte, 1), -1) << "a byte was sent";
    ::close(slave);
    ::close(master);
}

} // namespace
} // namespace torv::cli_test
