// torv-cli's answers must never claim more than happened: corrupt load files
// and images outside the device are refused before the device is touched,
// answers survive --quiet, failures say what to do next, nonsense numbers
// and unusable logs are refused, and signals leave nothing behind.
#include "tests/cli/cli_fixture.h"

#include <algorithm>
#include <filesystem>
#include <pty.h>
#include <unistd.h>

namespace torv::cli_test {
namespace {

using torv::test::patternBytes;

// 0x300 pattern bytes. Every test here puts them at 0x100, so they cover 000100h-0003FFh (0x100 +
// 0x300 - 1).
const std::vector<uint8_t> kData = patternBytes(0x300, 7);

// Adds nothing to CliDeviceTest. Each test calls startRig itself, and some take extra options.
class HonestAnswers : public CliDeviceTest {};

// Every error line on standard error starts with "torv-cli: ", none twice.
void expectErrorLines(const CliRun& run)
{
    // If stderr is empty the loop checks nothing, so every caller also looks for its own expected
    // text in run.err.
    std::vector<std::string> lines = run.errLines();
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("torv-cli: ", 0), 0u) << line << "\n" << describe(run);
        // Counting every copy means a line printed twice fails once for each copy. That catches a
        // message reported both by a lower layer and again by its caller.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line << "\n" << describe(run);
    }
}

TEST_F(HonestAnswers, CorruptLoadFilesNameTheirLineAndCause)
{
    startRig();
    struct Case {
        const char* name;
        const char* text;
        const char* cause; // after "line 2: "
    } cases[] = {
        {"bad record checksum", ":0100000001FE\r\n:0101000002FD\r\n:00000001FF\r\n",
         "record checksum is 0xFD, the record's bytes give 0xFC"},
        {"bad hex digit", ":0100000001FE\r\n:01010000G2FC\r\n:00000001FF\r\n", "is not a hex digit"},
        {"short line", ":0100000001FE\r\n:020100000211\r\n:00000001FF\r\n", "the byte count 0x02 needs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = writeFile("corrupt.hex", c.text);
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"program", file}, std::vector<std::string>{"hex-info", file}}) {
            // Both the writing command and the file-only hex-info must refuse the same corrupt
            // file the same way.
            CliRun run = cli(arguments);
            EXPECT_EQ(run.status, 2) << describe(run);
            EXPECT_NE(run.err.find(": line 2: "), std::string::npos) << describe(run);
            EXPECT_NE(run.err.find(c.cause), std::string::npos) << describe(run);
            // Without a "Result:" line nothing claims an outcome for a run that never started.
            EXPECT_EQ(run.out.find("Result:"), std::string::npos) << describe(run);
            expectErrorLines(run);
        }
    }
    // Checked once, after both commands in all three cases have run.
    EXPECT_TRUE(sim().commands().empty()) << "a corrupt file never reaches the device";
}

TEST_F(HonestAnswers, ImageOutsideTheDeviceIsRefusedBeforeConnecting)
{
    // Each of the 32 blocks spans 0x400 bytes, so block n covers n*0x400 to n*0x400+0x3FF. The
    // last block is 0x7C00-0x7FFF.
    startRig(); // 32 blocks of 1 KiB: 000000h-007FFFh
    struct Case {
        const char* name;
        uint32_t address;
        size_t count;
        const char* range; // the file's data
    } cases[] = {
        {"wholly above", 0x9000, 0x10, "009000h-00900Fh"},
        {"partly above", 0x7FF0, 0x20, "007FF0h-00800Fh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string hex = hexFile("above.hex", c.address, patternBytes(c.count, 3));
        // All three commands take a load file to the device, and each must refuse before sending
        // anything.
        for (const char* command : {"program", "epv", "verify"}) {
            CliRun run = cli({command, hex, "--quiet"});
            EXPECT_EQ(run.status, 2) << describe(run);
            EXPECT_NE(run.err.find(c.range), std::string::npos) << describe(run);
            EXPECT_NE(run.err.find("above the device's end 007FFFh"), std::string::npos) << describe(run);
            EXPECT_EQ(run.out.find("Result:"), std::string::npos) << describe(run);
            expectErrorLines(run);
        }
    }
    EXPECT_TRUE(sim().commands().empty()) << "nothing is sent for an image outside the device";
}

// The warning must survive --quiet, and the run still ends with status 0 and "Result: OK".
// Out-of-range data is reported, not fatal.
TEST_F(HonestAnswers, DataOutsideAChosenRangeIsAWarningThatQuietKeeps)
{
    startRig();
    std::string hex = hexFile("app.hex", 0x100, kData); // 000100h-0003FFh
    struct Case {
        const char* range;
        bool warned;
    } cases[] = {
        {"block:1-2", true},  // 000400h-000BFFh: the data lies below
        {"block:0-0", false}, // 000000h-0003FFh holds all of it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        CliRun run = cli({"program", hex, "--options", "none", "--range", c.range, "--quiet"});
        EXPECT_EQ(run.status, 0) << describe(run);
        std::string warning = lineStartingWith(run.outLines(), "WARNING:");
        // Compares the warning's presence, not its text, so the no-warning case checks that
        // nothing was printed.
        EXPECT_EQ(!warning.empty(), c.warned) << describe(run);
        if (c.warned) {
            EXPECT_NE(warning.find("000100h-0003FFh"), std::string::npos) << warning;
            EXPECT_NE(warning.find("000400h-000BFFh"), std::string::npos) << warning;
        }
        EXPECT_EQ(lineStartingWith(run.outLines(), "Result: OK").empty(), false) << describe(run);
    }
}

// Each command prints exactly its answer lines and then one result line. An extra line under
// --quiet fails the size check.
TEST_F(HonestAnswers, QuietKeepsTheAnswersAndNoDataMeansNoRate)
{
    startRig();
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> answers; // line starts
    } cases[] = {
        {{"checksum", "--quiet"}, {"CHECK SUM: [8000]"}},
        {{"signature", "--quiet"},
         {"Device name: KT7F0032", "Device data:  10 7F 04 FE", "Firmware Version: 1.23"}},
        {{"get-security", "--quiet"},
         {"Security byte: FFh", "  disable chip erase: no", "  disable block erase: no",
          "  disable program: no", "  disable boot block cluster reprogramming: no"}},
        {{"blank", "--quiet"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        CliRun run = cli(c.arguments);
        EXPECT_EQ(run.status, 0) << describe(run);
        std::vector<std::string> lines = run.outLines();
        ASSERT_EQ(lines.size(), c.answers.size() + 1) << describe(run);
        for (size_t i = 0; i < c.answers.size(); ++i) {
            EXPECT_EQ(lines[i].rfind(c.answers[i], 0), 0u) << describe(run);
        }
        // None of these commands moves data, so the result line may not invent a byte count or a
        // transfer rate.
        EXPECT_EQ(lines.back().rfind("Result: OK, ", 0), 0u) << describe(run);
        EXPECT_EQ(lines.back().find("bytes"), std::string::npos) << describe(run);
        EXPECT_EQ(lines.back().find("B/s"), std::string::npos) << describe(run);
    }
}

TEST_F(HonestAnswers, HexInfoRangeGivesTheChecksumTheDeviceReports)
{
    startRig();
    std::string hex = hexFile("app.hex", 0x100, kData);
    // The device must hold the file first; otherwise the two checksums would differ for a reason
    // unrelated to the range.
    ASSERT_EQ(cli({"program", hex, "--options", "none"}).status, 0);
    for (const char* range : {"chip", "block:0-0", "block:1-3"}) {
        SCOPED_TRACE(range);
        CliRun info = runCli({"--prm", rig().prmPath(), "--range", range, "hex-info", hex});
        EXPECT_EQ(info.status, 0) << describe(info);
        std::string fileSum = lineStartingWith(info.outLines(), "CHECK SUM: [");
        ASSERT_FALSE(fileSum.empty()) << describe(info);
        CliRun device = cli({"checksum", "--range", range, "--quiet"});
        EXPECT_EQ(device.status, 0) << describe(device);
        // The first 17 characters are "CHECK SUM: [" plus four hex digits and "]", as in "CHECK
        // SUM: [8000]". The device's quiet line must equal exactly that.
        EXPECT_EQ(fileSum.substr(0, 17), lineStartingWith(device.outLines(), "CHECK SUM: ["))
            << describe(device);
    }
    // With a range but no PRM file, hex-info must refuse with status 2 and name the missing --prm.
    CliRun noPrm = runCli({"--range", "chip", "hex-info", hex});
    EXPECT_EQ(noPrm.status, 2) << describe(noPrm);
    EXPECT_NE(noPrm.err.find("--prm"), std::string::npos) << describe(noPrm);
}

TEST_F(HonestAnswers, FailuresSayWhatToDoNext)
{
    startRig();
    std::string hex = hexFile("app.hex", 0x100, kData);
    const uint8_t dirt[] = {0x00};
    // The flash already matches the file, so only the one byte written next can make verify fail.
    sim().setFlash(0x100, kData);
    sim().setFlash(0x2345, dirt);
    CliRun verify = cli({"verify", hex});
    EXPECT_EQ(verify.status, 1) << describe(verify);
    // The dirt at 0x2345 lies outside the file's data, yet verify must report it. It names the
    // 256-byte span 002300h-0023FFh that holds it.
    EXPECT_NE(verify.err.find("002300h-0023FFh"), std::string::npos) << describe(verify);
    expectErrorLines(verify);

    // A byte under the file's data is changed. Programming with --options none (no erase first)
    // must then fail and point the user to epv.
    sim().setFlash(0x100, dirt);
    CliRun program = cli({"program", hex, "--options", "none"});
    EXPECT_EQ(program.status, 1) << describe(program);
    EXPECT_NE(program.err.find("run epv"), std::string::npos) << describe(program);
    expectErrorLines(program);
}

TEST_F(HonestAnswers, NothingAnsweringSuggestsPowerCableAndPrmFile)
{
    startRig();
    int master = -1;
    int slave = -1;
    // openpty gives a terminal pair with nothing on the other side. Linking the slave's name as
    // COM7 yields a port that opens but never answers.
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    std::string silent = ttyname(slave);
    std::filesystem::create_symlink(silent, portDir() + "/COM7");
    CliRun run = runCli({"--prm", rig().prmPath(), "--port", "7", "signature"});
    // Both ends stay open until the run is over, so the port exists for the whole attempt.
    close(slave);
    close(master);
    EXPECT_EQ(run.status, 1) << describe(run);
    EXPECT_NE(
        run.err.find("nothing answered: check the unit's power, the cable and that the PRM file matches "
                     "the device"),
        std::string::npos)
        << describe(run);
    expectErrorLines(run);
}

TEST_F(HonestAnswers, SignatureMismatchNamesExpectedAndFound)
{
    // A device of another kind on the unit (its line speed as the PRM file's).
    startRig({}, [](torv::sim::Options& options) { options.identity.signature = {0x10, 0x7F, 0x03, 0xFE}; });
    CliRun run = cli({"signature"});
    EXPECT_EQ(run.status, 1) << describe(run);
    // Only the third byte differs (03 against 04), and the message must give both full signatures.
    EXPECT_NE(run.err.find("the device's signature is 10 7F 03 FE, the PRM file expects 10 7F 04 FE"),
              std::string::npos)
        << describe(run);
    expectErrorLines(run);
}

TEST_F(HonestAnswers, NonsenseNumbersAreRefusedWithTheAllowedRange)
{
    startRig(); // the PRM file allows 1 to 20 MHz and a multiply rate of 1 to 20
    struct Case {
        std::vector<std::string> arguments;
        const char* cause;
    } cases[] = {
        {{"--freq", "nan"}, "allowed 1.00 to 20.00 MHz"},
        {{"--freq", "0.01"}, "allowed 1.00 to 20.00 MHz"},
        {{"--freq", "20.5"}, "allowed 1.00 to 20.00 MHz"},
        {{"--multiply", "nan"}, "allowed 1.00 to 20.00"},
        {{"--multiply", "0.5"}, "allowed 1.00 to 20.00"},
        // Beyond what any device takes: refused while the options are read.
        {{"--multiply", "1e308"}, "not in range 0.010000 to 100.000000"},
        {{"--multiply", "inf"}, "not in range 0.010000 to 100.000000"},
        {{"--freq", "-inf"}, "not in range 0.010000 to 100.000000"},
    };
    // Each case appends "blank" so a command exists. Refusal must still happen with status 2
    // before any device traffic.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[1]);
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("blank");
        CliRun run = cli(arguments);
        EXPECT_EQ(run.status, 2) << describe(run);
        EXPECT_NE(run.err.find(c.cause), std::string::npos) << describe(run);
        expectErrorLines(run);
    }
    EXPECT_TRUE(sim().commands().empty());
    // 20 MHz and a multiply rate of 1 are the limits themselves, so both bounds are inclusive.
    EXPECT_EQ(cli({"--freq", "20", "--multiply", "1", "blank"}).status, 0);
}

TEST_F(HonestAnswers, LogThatCannotBeOpenedIsRefusedBeforeTheRun)
{
    startRig();
    std::string folder = rig().dir().file("logs");
    std::filesystem::create_directory(folder);
    // One path has a missing parent folder and the other is a folder itself; neither can be opened
    // as a log file.
    for (const std::string& log : {folder + "/missing/run.log", folder}) {
        SCOPED_TRACE(log);
        CliRun run = cli({"--log", log, "blank"});
        EXPECT_EQ(run.status, 2) << describe(run);
        EXPECT_NE(run.err.find("log file " + log), std::string::npos) << describe(run);
        expectErrorLines(run);
    }
    EXPECT_TRUE(sim().commands().empty());
}

TEST_F(HonestAnswers, InputErrorsAreJsonToo)
{
    startRig();
    // none.hex is never written. Under --json the failure to read it is still the last stdout
    // line, as an object whose source is "error".
    CliRun run = cli({"--json", "program", rig().dir().file("none.hex")});
    EXPECT_EQ(run.status, 2) << describe(run);
    std::vector<std::string> lines = run.outLines();
    ASSERT_FALSE(lines.empty()) << describe(run);
    EXPECT_TRUE(isJsonObjectLine(lines.back())) << describe(run);
    EXPECT_EQ(jsonField(lines.back(), "source"), "error") << describe(run);
    EXPECT_NE(jsonField(lines.back(), "error").find("No such file"), std::string::npos) << describe(run);
}

// Signals during a run of a device path (which makes the private port folder).
TEST_F(HonestAnswers, SignalsLeaveNoPrivatePortFolder)
{
    struct Case {
        const char* name;
        std::vector<int> signals;
        bool exits; // ends by its own exit (1), not by the signal
    } cases[] = {
        {"SIGHUP", {SIGHUP}, true},
        {"SIGTERM", {SIGTERM}, true},
        {"two Ctrl-C", {SIGINT, SIGINT}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh rig. The interrupt must arrive while programming is still
        // running.
        startRig({}, [](torv::sim::Options& options) { options.byteTiming = true; });
        // A device path, not a port number, is given, because only that kind of run makes the
        // private port folder this test watches.
        std::string device = std::filesystem::canonical(portDir() + "/COM1").string();
        std::string tmp = rig().dir().file("tmp");
        std::filesystem::create_directory(tmp);
        std::string hex = hexFile("app.hex", 0x100, kData);
        CliRunOptions options;
        // TMPDIR points at an empty folder of the test's own, so anything the run leaves in the
        // temporary area shows up in is_empty.
        options.setEnv = {"TMPDIR=" + tmp};
        options.interruptWhen = "Flash Programming <10%>...";
        options.interruptSignals = c.signals;
        CliRun run = runCli({"--prm", rig().prmPath(), "--port", device, "program", hex, "--options", "none"},
                            options);
        if (c.exits) {
            EXPECT_EQ(run.status, 1) << describe(run);
            std::string result = lineStartingWith(run.outLines(), "Result: FAILED (interrupted), ");
            EXPECT_NE(result, "") << describe(run);
            // The bytes it did move: some, not all 32 KiB.
            EXPECT_EQ(result.find(", 0 bytes"), std::string::npos) << result;
            EXPECT_EQ(result.find("32768 bytes"), std::string::npos) << result;
        } else {
            // The second Ctrl-C ends the process by the signal itself, so only the signal is
            // checked, not an exit status.
            EXPECT_EQ(run.signal, SIGINT) << describe(run);
        }
        EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "left behind in " << tmp;
        // Called by hand so each case's rig is gone before the next iteration's startRig.
        TearDown();
    }
}

} // namespace
} // namespace torv::cli_test
