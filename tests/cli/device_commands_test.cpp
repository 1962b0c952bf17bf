// torv-cli's device commands end to end against the simulator: what each
// prints, its exit status and what it did to the device.
#include "tests/cli/cli_fixture.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <pty.h>
#include <regex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace torv::cli_test {
namespace {

using torv::test::patternBytes;

// The connect line expected from the simulator's default identity; ConnectFailures changes the
// name or the version, and then no line may start with "Connected:".
const std::string kConnected = "Connected: KT7F0032  signature 10 7F 04 FE  firmware 1.23";
// These 0x300 bytes are written to the load file at 0x100 in every test, so the data spans
// 000100h-0003FFh.
const std::vector<uint8_t> kData = patternBytes(0x300, 5);

// One row of TableOfCommands: prepare runs on a freshly started simulator, the arguments go to
// torv-cli, and check runs on the same simulator after torv-cli has exited.
struct CommandCase {
    const char* name;
    std::function<void(torv::sim::Simulator&)> prepare; // the device before the run
    std::vector<std::string> arguments;                 // "@hex" stands for the load file
    // Expected exit status of torv-cli: 0 when the operation succeeds and 1 when a device
    // operation fails, in these rows.
    int status;
    std::vector<std::string> lines;                   // present on standard output, in this order
    std::string result;                               // start of the last line
    std::function<void(torv::sim::Simulator&)> check; // the device after the run
};

// Writes 00h and 12h at 0100h-0101h, the first bytes of the load file's data, so blank check,
// verify and checksum all see a difference, and erase has written bytes to clear.
void dirty(torv::sim::Simulator& sim)
{
    const uint8_t bytes[] = {0x00, 0x12};
    sim.setFlash(0x100, bytes);
}

// Flash identical to the load file.
void programmed(torv::sim::Simulator& sim)
{
    // Placed at 0x100, the address every test gives hexFile, so flash and file agree byte for
    // byte.
    sim.setFlash(0x100, kData);
}

// Passes when the load file's data sits at 0x100 and the byte just below it still reads FFh, so
// nothing was written before the data.
void expectData(torv::sim::Simulator& sim)
{
    std::vector<uint8_t> flash = sim.flash();
    // 0x400 is 0x100 plus the 0x300 data bytes, and the size check keeps the std::equal below
    // inside the vector.
    ASSERT_GE(flash.size(), 0x400u);
    EXPECT_TRUE(std::equal(kData.begin(), kData.end(), flash.begin() + 0x100));
    EXPECT_EQ(flash[0xFF], 0xFF);
}

// Every flash byte must read FFh, the erased value used throughout these tests.
void expectBlank(torv::sim::Simulator& sim)
{
    std::vector<uint8_t> flash = sim.flash();
    EXPECT_TRUE(std::all_of(flash.begin(), flash.end(), [](uint8_t b) { return b == 0xFF; }));
}

// The expected result prefixes carry the byte counts torv-cli reports, such as 2048 for "--range
// block:0-1" and 32768 for verify alone.
std::vector<CommandCase> commandCases()
{
    // A no-op that serves both as a prepare step for a blank start and as a check that asks
    // nothing of the device.
    auto none = [](torv::sim::Simulator&) {};
    return {
        {"blank on a blank device",
         none,
         {"blank"},
         0,
         {kConnected, "Flash Blank Checking...", "chip blank check finish."},
         "Result: OK, 0.",
         expectBlank},
        {"blank on a written device",
         dirty,
         {"blank"},
         1,
         {"Flash Blank Checking...", "not blank."},
         "Result: FAILED (not blank.), 0.",
         none},
        {"blank of a block range",
         none,
         {"blank", "--range", "block:2-5"},
         0,
         {"block 002 to 005 blank check finish."},
         "Result: OK",
         none},
        {"erase",
         dirty,
         {"erase", "--options", "none"},
         0,
         {"Flash Erasing...", "chip erase finish."},
         "Result: OK",
         expectBlank},
        {"erase with blank check first on a blank device",
         none,
         {"erase", "--options", "blank"},
         0,
         {"chip blank check finish.", "no need erase."},
         "Result: OK",
         none},
        {"program with verify",
         none,
         {"program", "@hex", "--options", "verify"},
         0,
         {kConnected, "Flash Programming Start...", "Flash Programming finish!", "Flash Internal Verify OK!",
          "Flash Verifying Start...", "Flash Verifying finish!"},
         "Result: OK, 65536 bytes",
         expectData},
        {"program of two blocks",
         none,
         {"program", "@hex", "--options", "none", "--range", "block:0-1"},
         0,
         {"Flash Programming finish!"},
         "Result: OK, 2048 bytes",
         expectData},
        {"verify of the same data",
         programmed,
         {"verify", "@hex"},
         0,
         {"Flash Verifying finish!"},
         "Result: OK, 32768 bytes",
         none},
        {"verify mismatch",
         dirty,
         {"verify", "@hex"},
         1,
         {"Flash Verifying Start...", "ERROR: Flash verify error!"},
         "Result: FAILED (ERROR: Flash verify error!)",
         none},
        {"checksum of a blank device",
         none,
         {"checksum"},
         0,
         {"CheckSum Read Start...", "CHECK SUM: [8000]"},
         "Result: OK",
         none},
        {"checksum with a load file that the device holds",
         programmed,
         {"checksum", "@hex"},
         0,
         {"CHECK SUM: [", "File checksum: [", "Checksums match."},
         "Result: OK, 0.",
         none},
        {"checksum with a load file that the device does not hold",
         none,
         {"checksum", "@hex"},
         1,
         {"CHECK SUM: [8000]", "File checksum: [FE80] over 000000h-007FFFh"},
         "Result: FAILED (the device's checksum 8000 differs from the file's FE80 over 000000h-007FFFh)",
         none},
        {"signature",
         none,
         {"signature"},
         0,
         {kConnected, "Device name: KT7F0032", "Device data:  10 7F 04 FE", "Firmware Version: 1.23"},
         "Result: OK",
         none},
        {"security flags",
         none,
         {"security", "--security", "program,block-erase"},
         0,
         {"Security Flag Set Start...", "Security Flag Setting finish!"},
         "Result: OK",
         [](torv::sim::Simulator& sim) { EXPECT_EQ(sim.securityByte(), 0xF9); }},
        {"autoprocedure",
         none,
         {"epv", "@hex", "--options", "blank,verify,checksum"},
         0,
         {"chip blank check finish.", "skip erase.", "Flash Programming finish!", "Flash Verifying finish!",
          "CHECK SUM: ["},
         "Result: OK, 65536 bytes",
         expectData},
        {"autoprocedure on a written device",
         dirty,
         {"epv", "@hex", "--options", "blank"},
         0,
         {"not blank, then erase.", "chip erase finish.", "Flash Programming finish!"},
         "Result: OK, 32768 bytes",
         expectData},
    };
}

// Tells whether every expected line occurs in lines in the given order, each searched for only
// after the line that matched the one before; other lines may come between them.
bool linesInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected)
{
    auto at = lines.begin();
    for (const std::string& want : expected) {
        // "CHECK SUM: [" and the like: a trailing "[" matches any line starting so.
        at = std::find_if(at, lines.end(), [&](const std::string& line) {
            // rfind with position 0 only looks for want at the start of the line, so it works as a
            // starts-with test.
            return want.back() == '[' ? line.rfind(want, 0) == 0 : line == want;
        });
        if (at == lines.end()) {
            return false;
        }
        // Stepping past the match keeps one output line from satisfying two entries, so {"a", "a"}
        // needs "a" printed twice.
        ++at;
    }
    return true;
}

class DeviceCommands : public CliDeviceTest {};

// Runs every CommandCase one after another inside this one test, each against its own started rig.
TEST_F(DeviceCommands, TableOfCommands)
{
    for (const CommandCase& c : commandCases()) {
        SCOPED_TRACE(c.name);
        // Starting the rig for each case means no case sees flash left by the previous one.
        startRig();
        c.prepare(sim());
        // The load file is written after prepare, always kData at 0x100, whether or not the case's
        // arguments use it.
        std::string hex = hexFile("app.hex", 0x100, kData);
        std::vector<std::string> arguments = c.arguments;
        // Every "@hex" becomes the path of the file just written; arguments without it are left as
        // they are.
        std::replace(arguments.begin(), arguments.end(), std::string("@hex"), hex);
        CliRun run = cli(arguments);
        std::vector<std::string> lines = run.outLines();
        EXPECT_EQ(run.status, c.status) << describe(run);
        EXPECT_TRUE(linesInOrder(lines, c.lines)) << describe(run);
        ASSERT_FALSE(lines.empty()) << describe(run);
        // rfind(prefix, 0) == 0 checks only that the last line starts with the case's result, so
        // any timing after it is left unchecked.
        EXPECT_EQ(lines.back().rfind(c.result, 0), 0u) << describe(run);
        EXPECT_FALSE(containsLine(lines, "")) << "empty record texts are skipped\n" << describe(run);
        c.check(sim());
        // Called at the end of every iteration, so each case runs between its own startRig and
        // TearDown.
        TearDown();
    }
}

TEST_F(DeviceCommands, ProtectErrorFromTheSecurityByte)
{
    startRig(
        {}, [](torv::sim::Options& options) { options.identity.securityByte = 0xFE; }); // chip erase disabled
    // The device refuses the erase because of its security byte, and torv-cli exits with status 1.
    CliRun run = cli({"erase", "--options", "none"});
    EXPECT_EQ(run.status, 1) << describe(run);
    std::vector<std::string> lines = run.outLines();
    // Counting, rather than searching, also fails the test when the protect message is repeated:
    // it must appear exactly once.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Protect error (0x10) due to Security Setting."), 1)
        << describe(run);
    EXPECT_EQ(lines.back().rfind("Result: FAILED (Protect error (0x10) due to Security Setting.)", 0), 0u)
        << describe(run);
}

// Security byte EBh must be shown in hexadecimal, followed by one yes or no line for each
// protection in this order.
TEST_F(DeviceCommands, GetSecurityShowsTheByteAndTheProtectionsInWords)
{
    startRig({}, [](torv::sim::Options& options) { options.identity.securityByte = 0xEB; });
    CliRun run = cli({"get-security"});
    EXPECT_EQ(run.status, 0) << describe(run);
    std::vector<std::string> lines = run.outLines();
    EXPECT_TRUE(
        linesInOrder(lines, {"Security byte: EBh", "  disable chip erase: no", "  disable block erase: no",
                             "  disable program: yes", "  disable boot block cluster reprogramming: yes"}))
        << describe(run);
}

// Each case is a connect that fails before any device command runs: the status is 1, and the last
// line names the record and says not connected.
TEST_F(DeviceCommands, ConnectFailures)
{
    struct Case {
        const char* name;
        std::function<void(torv::sim::Options&)> adjust;
        std::vector<std::string> arguments;
        // The error record expected both as an output line and at the start of the FAILED result.
        std::string record;
        std::string hint; // on standard error
    };
    const std::vector<Case> cases = {
        {"another device",
         [](torv::sim::Options& o) { o.identity.name = "KT7F9999"; },
         {"signature"},
         "ERROR: Invalid Signature error!",
         ""},
        {"a firmware version the PRM file does not accept",
         [](torv::sim::Options& o) { o.identity.version = {0, 0, 0, 9, 9, 9}; },
         {"signature"},
         "ERROR: Invalid Version error!",
         ""},
        {"a port that leads nowhere",
         nullptr,
         {"signature", "--port", "7"},
         "ERROR: COM port open error!",
         "no such device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // adjust edits the simulator's options before it starts; the port case passes nullptr and
        // keeps the defaults.
        startRig({}, c.adjust);
        std::vector<std::string> arguments{"--prm", rig().prmPath()};
        // A case that names its own port keeps it, and the others get port 1.
        if (std::find(c.arguments.begin(), c.arguments.end(), "--port") == c.arguments.end()) {
            arguments.insert(arguments.end(), {"--port", "1"});
        }
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        // runCli gets exactly the list built here: the PRM path and the port first, then the
        // case's own arguments.
        CliRun run = runCli(arguments);
        EXPECT_EQ(run.status, 1) << describe(run);
        std::vector<std::string> lines = run.outLines();
        EXPECT_TRUE(containsLine(lines, c.record)) << describe(run);
        EXPECT_EQ(lines.back().rfind("Result: FAILED (" + c.record, 0), 0u) << describe(run);
        EXPECT_NE(lines.back().find("not connected"), std::string::npos) << describe(run);
        EXPECT_NE(run.err.find(c.hint), std::string::npos) << describe(run);
        EXPECT_EQ(lineStartingWith(lines, "Connected:"), "") << describe(run);
        TearDown();
    }
}

// With --json, each line of standard output is one JSON object: the load record first, then the
// connect record and the other records, and the result last.
TEST_F(DeviceCommands, JsonGivesOneObjectPerRecordAndTheResult)
{
    startRig();
    std::string hex = hexFile("app.hex", 0x100, kData);
    CliRun run = cli({"epv", hex, "--json", "--options", "blank,verify"});
    EXPECT_EQ(run.status, 0) << describe(run);
    std::vector<std::string> lines = run.outLines();
    ASSERT_GE(lines.size(), 4u) << describe(run);
    for (const std::string& line : lines) {
        // The ASSERT stops at the first line that is not a JSON object, so jsonField below only
        // reads object lines.
        ASSERT_TRUE(isJsonObjectLine(line)) << line;
    }
    std::string load = lines.front();
    EXPECT_EQ(jsonField(load, "source"), "load");
    // The connect record is the first record with a non-empty deviceName.
    std::string connect = *std::find_if(
        lines.begin(), lines.end(), [](const std::string& l) { return jsonField(l, "deviceName") != ""; });
    EXPECT_EQ(jsonField(connect, "port"), "COM1");
    EXPECT_EQ(jsonField(connect, "deviceName"), "KT7F0032");
    EXPECT_EQ(jsonField(connect, "signatureBytes"), "10 7F 04 FE");
    EXPECT_EQ(jsonField(connect, "firmware"), "1.23");
    // firmwareVersion is numeric: firmware 1.23 as 0x123, which is 291 in decimal.
    EXPECT_EQ(jsonField(connect, "firmwareVersion"), std::to_string(0x123));
    EXPECT_EQ(jsonField(connect, "phase"), "0");
    EXPECT_EQ(jsonField(connect, "percent"), "100");
    EXPECT_EQ(jsonField(connect, "text"), "");
    auto finish = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return jsonField(l, "text") == "Flash Programming finish!";
    });
    ASSERT_NE(finish, lines.end()) << describe(run);
    EXPECT_EQ(jsonField(*finish, "phase"), "3");
    EXPECT_EQ(jsonField(*finish, "code"), "0");
    EXPECT_EQ(jsonField(*finish, "percent"), "100");
    EXPECT_EQ(jsonField(*finish, "scale"), "100");
    // The result object comes last, and its bytes field of 65536 matches the text form's
    // autoprocedure row.
    std::string result = lines.back();
    EXPECT_EQ(jsonField(result, "source"), "result");
    EXPECT_EQ(jsonField(result, "result"), "ok");
    EXPECT_EQ(jsonField(result, "bytes"), "65536");
    EXPECT_EQ(jsonField(result, "device"), "KT7F0032");
}

// dirty puts 00h and 12h at 0x100, so verifying against the unchanged file fails with exit status
// 1.
TEST_F(DeviceCommands, JsonErrorRecordCarriesItsCode)
{
    startRig();
    dirty(sim());
    CliRun run = cli({"verify", hexFile("app.hex", 0x100, kData), "--json", "--quiet"});
    EXPECT_EQ(run.status, 1) << describe(run);
    std::vector<std::string> lines = run.outLines();
    // quiet: the error record, the mismatching frame and the result
    ASSERT_EQ(lines.size(), 3u) << describe(run);
    EXPECT_EQ(jsonField(lines[0], "text"), "ERROR: Flash verify error!");
    EXPECT_EQ(jsonField(lines[0], "code"), "20");
    EXPECT_EQ(jsonField(lines[1], "source"), "error");
    // The error object names the mismatching frame 000100h-0001FFh, the 256 bytes that start at
    // the dirtied address.
    EXPECT_NE(jsonField(lines[1], "error").find("000100h-0001FFh"), std::string::npos) << describe(run);
    EXPECT_EQ(jsonField(lines[2], "result"), "failed");
    EXPECT_EQ(jsonField(lines[2], "cause"), "ERROR: Flash verify error!");
}

// Even with --quiet, the single result line still carries the byte count, 65536, and the time
// after "in ".
TEST_F(DeviceCommands, QuietPrintsOnlyTheResult)
{
    startRig();
    CliRun run = cli({"program", hexFile("app.hex", 0x100, kData), "--quiet"});
    EXPECT_EQ(run.status, 0) << describe(run);
    std::vector<std::string> lines = run.outLines();
    ASSERT_EQ(lines.size(), 1u) << describe(run);
    EXPECT_EQ(lines[0].rfind("Result: OK, 65536 bytes in ", 0), 0u) << describe(run);
    EXPECT_EQ(run.err, "");
}

// --log writes a timestamped copy of the run: header lines ending with the port, then exactly the
// lines printed to standard output.
TEST_F(DeviceCommands, LogFileGetsEveryLine)
{
    startRig();
    std::string log = rig().dir().file("run.log");
    CliRun run = cli({"signature", "--log", log});
    EXPECT_EQ(run.status, 0) << describe(run);
    std::ifstream file(log);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Each line: its time, a blank, the text. The run's header ends with its port.
    static const std::regex kStamped(R"((\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z) (.*))");
    std::vector<std::string> texts;
    for (const std::string& line : splitLines(text)) {
        std::smatch match;
        // Every log line, header lines included, must carry a UTC time with milliseconds followed
        // by a blank.
        ASSERT_TRUE(std::regex_match(line, match, kStamped)) << line;
        texts.push_back(match[2]);
    }
    // The header ends at the first text starting with "port: COM1", and what follows it must equal
    // standard output line for line.
    auto headerEnd = std::find_if(texts.begin(), texts.end(),
                                  [](const std::string& line) { return line.starts_with("port: COM1"); });
    ASSERT_NE(headerEnd, texts.end()) << text;
    EXPECT_EQ(std::vector<std::string>(headerEnd + 1, texts.end()), run.outLines()) << text;
}

// With TORV_PORT_DIR unset, a device path given to --port must still reach the simulator, and the
// connect line must appear.
TEST_F(DeviceCommands, DevicePathIsMappedToAPrivatePort)
{
    startRig();
    std::string device = sim().devicePath();
    CliRunOptions options;
    options.unsetEnv = {"TORV_PORT_DIR"};
    CliRun run = runCli({"--prm", rig().prmPath(), "--port", device, "signature"}, options);
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_TRUE(containsLine(run.outLines(), kConnected)) << describe(run);
}

// Standard error is handed a pseudo-terminal so the run finds a terminal there, and the bar is
// looked for in what it writes.
TEST_F(DeviceCommands, ProgressBarOnATerminal)
{
    startRig();
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    std::string bar;
    // Collects all terminal output until poll sees nothing for 5 s, or until a read returns 0 or
    // an error.
    std::thread reader([&] {
        char buffer[4096];
        pollfd fd{master, POLLIN, 0};
        while (poll(&fd, 1, 5000) > 0) {
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            bar.append(buffer, static_cast<size_t>(n));
        }
    });
    CliRunOptions options;
    options.stderrFd = slave;
    CliRun run = cli({"program", hexFile("app.hex", 0x100, kData)}, options);
    // Closing the test's copy of the slave end, after torv-cli has exited, means the reader need
    // not wait out its 5 s timeout.
    close(slave);
    // Joined before master is closed, so the thread never reads a closed descriptor and bar is
    // complete before the checks.
    reader.join();
    close(master);
    EXPECT_EQ(run.status, 0) << describe(run);
    // The "\r" before "program  [" shows the bar is redrawn in place; "100%" and "B/s" show it
    // reached the end and showed a rate.
    EXPECT_NE(bar.find("\rprogram  ["), std::string::npos) << bar;
    EXPECT_NE(bar.find("100%"), std::string::npos) << bar;
    EXPECT_NE(bar.find("B/s"), std::string::npos) << bar;
    EXPECT_EQ(run.out.find('\r'), std::string::npos) << "the bar stays off standard output";
}

// The run is interrupted when the 10% progress record appears; torv-cli must abort, exit with
// status 1 and name the interrupt as the cause.
TEST_F(DeviceCommands, InterruptAbortsTheRunningSequence)
{
    startRig({}, [](torv::sim::Options& options) { options.byteTiming = true; }); // 32 KiB take about 3 s
    CliRunOptions options;
    // The interrupt is tied to this exact output line; byteTiming keeps programming slow enough
    // for it to arrive mid-run.
    options.interruptWhen = "Flash Programming <10%>...";
    CliRun run = cli({"program", hexFile("app.hex", 0x100, kData), "--options", "none"}, options);
    EXPECT_EQ(run.status, 1) << describe(run);
    std::vector<std::string> lines = run.outLines();
    EXPECT_TRUE(containsLine(lines, "Sequence Aborted.")) << describe(run);
    EXPECT_FALSE(containsLine(lines, "Flash Programming finish!")) << describe(run);
    EXPECT_EQ(lines.back().rfind("Result: FAILED (interrupted)", 0), 0u) << describe(run);
}

// A freshly plugged adapter gets its group a little after it appears: an
// open refused for permissions is tried again for about 2 s. Root opens any
// port, so as root torv-cli runs as an unprivileged user.
TEST_F(DeviceCommands, PermissionDeniedIsRetriedThenExplained)
{
    // As root the permission check would always pass, so the runs need setpriv to drop root;
    // without setpriv the test is skipped.
    bool root = geteuid() == 0;
    if (root && setprivPath().empty()) {
        GTEST_SKIP() << "no setpriv to run torv-cli without root";
    }
    startRig();
    std::string device = sim().devicePath();
    struct stat st;
    ASSERT_EQ(stat(device.c_str(), &st), 0);
    // The mode restored for the first run: 0666 as root, so the unprivileged user can open the
    // port, otherwise the port's own permission bits.
    mode_t granted = root ? 0666 : (st.st_mode & 07777);
    if (root) {
        ASSERT_EQ(chmod(rig().dir().path().c_str(), 0755), 0); // the PRM file and the port links
    }
    CliRunOptions options;
    options.asNobody = true;

    // Mode 0 refuses the open; the thread below grants access after 600 ms, inside the roughly 2 s
    // retry window, so the first run must still connect.
    ASSERT_EQ(chmod(device.c_str(), 0), 0);
    std::thread restore([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        chmod(device.c_str(), granted);
    });
    // This run overlaps the restore: it starts with the port refused and must succeed without
    // reporting an open error.
    CliRun late = cli({"signature"}, options);
    restore.join();
    EXPECT_EQ(late.status, 0) << describe(late);
    EXPECT_EQ(late.out.find("COM port open error"), std::string::npos) << describe(late);

    // Second run: the port stays at mode 0 for the whole retry window, so the open fails for good.
    ASSERT_EQ(chmod(device.c_str(), 0), 0);
    auto start = std::chrono::steady_clock::now();
    CliRun refused = cli({"signature"}, options);
    auto took = std::chrono::steady_clock::now() - start;
    // The port's original mode is put back right after the run, before any check.
    chmod(device.c_str(), st.st_mode & 07777);
    EXPECT_EQ(refused.status, 1) << describe(refused);
    EXPECT_TRUE(containsLine(refused.outLines(), "ERROR: COM port open error!")) << describe(refused);
    EXPECT_NE(refused.err.find("permission denied on"), std::string::npos) << describe(refused);
    // A mode of 0 lets no group in: joining one would not help.
    EXPECT_EQ(refused.err.find("usermod"), std::string::npos) << describe(refused);
    // The explanation must be the very first text on standard error, prefixed with the program
    // name.
    EXPECT_EQ(refused.err.find("torv-cli: permission denied on"), 0u) << describe(refused);
    // At least 1.5 s shows the open was tried again rather than abandoned at the first refusal.
    EXPECT_GE(took, std::chrono::milliseconds(1500)) << "the open is tried again for about 2 s";
}

} // namespace
} // namespace torv::cli_test
