// --log: the header that starts each run and the time of every line; -v:
// the frames sent and received, time-stamped, as lines and as objects.
#include "tests/cli/cli_fixture.h"
#include "tests/cli/json_lines.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>

namespace torv::cli_test {
namespace {

using torv::test::patternBytes;

// 0x300 = 768 bytes of load data, placed at 0x100 by the first test.
const std::vector<uint8_t> kData = patternBytes(0x300, 5);

// One log line, split at its first space into the time stamp and the rest.
struct LogLine {
    std::string time;
    std::string text;
};

// Reads the whole file in binary mode so the bytes are compared as written. A file that cannot be
// opened gives an empty string.
std::string readText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Every line of the log split into its time and its text; a line without a
// time fails the test.
std::vector<LogLine> logLines(const std::string& path)
{
    // regex_match must cover the whole line: (\S+) takes everything up to the first space as the
    // time, and (.*) takes the rest. A line with no space does not match.
    static const std::regex kStamped(R"((\S+) (.*))");
    std::vector<LogLine> lines;
    for (const std::string& line : splitLines(readText(path))) {
        std::smatch match;
        // The first part must also be an ISO time. Lines that fail are reported but left out, so
        // later indexes count stamped lines only.
        bool stamped = std::regex_match(line, match, kStamped) && isIsoTime(match[1]);
        EXPECT_TRUE(stamped) << line;
        if (stamped) {
            lines.push_back({match[1], match[2]});
        }
    }
    return lines;
}

// Upper-case hex, zero-padded to the given width; for example hex(0x1A, 4) gives "001A". Sixteen
// chars hold the 8 digits of any uint32_t plus the terminator.
std::string hex(uint32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// CRC-32 of the file's bytes through zlib, seeded with crc32(0, Z_NULL, 0). The header prints it
// as 8 hex digits.
uint32_t crcOf(const std::string& path)
{
    std::string bytes = readText(path);
    return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()),
                                       static_cast<uInt>(bytes.size())));
}

class RunLog : public CliDeviceTest {};

TEST_F(RunLog, EachRunStartsWithItsHeader)
{
    startRig();
    std::string hexPath = hexFile("app.hex", 0x100, kData);
    std::string log = rig().dir().file("run.log");
    // The load file's checksum is taken from the CLI's own hex-info output, so the header is
    // compared with that figure rather than a second computation.
    CliRun info = runCli({"hex-info", hexPath, "--json"});
    std::string error;
    std::vector<QJsonObject> objects = ofKind(parseJsonLines(info.out, error), "hex-info");
    ASSERT_EQ(objects.size(), 1u) << error << describe(info);
    auto fileChecksum = static_cast<uint32_t>(objects[0].value("imageChecksum").toInt());

    // Both runs use the same --log path. Finding two headers below shows that the second run
    // appended to the file instead of replacing it.
    for (int run = 0; run < 2; ++run) {
        CliRun program = cli({"program", hexPath, "--log", log, "--options", "none"});
        ASSERT_EQ(program.status, 0) << describe(program);
    }
    std::vector<LogLine> lines = logLines(log);
    std::vector<size_t> starts;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].text.starts_with("==== torv-cli ")) {
            starts.push_back(i);
        }
    }
    ASSERT_EQ(starts.size(), 2u) << readText(log) << "each run appends its own header";
    for (size_t start : starts) {
        // Each header spans five lines: the version line, the command line, the PRM file, the load
        // file and the port.
        ASSERT_LT(start + 4, lines.size());
        EXPECT_EQ(lines[start].text, std::string("==== torv-cli ") + TORV_PROJECT_VERSION + " run");
        EXPECT_TRUE(lines[start + 1].text.starts_with("command line: ")) << lines[start + 1].text;
        EXPECT_NE(lines[start + 1].text.find(" program " + hexPath + " --log " + log), std::string::npos)
            << lines[start + 1].text;
        // The PRM line is the path, two spaces, then "crc32" and the file's CRC-32 as 8 hex
        // digits.
        EXPECT_EQ(lines[start + 2].text,
                  "prm file: " + rig().prmPath() + "  crc32 " + hex(crcOf(rig().prmPath()), 8));
        // The load checksum is printed with 4 hex digits; a checksum of 0x1234 would read
        // "checksum 1234".
        EXPECT_EQ(lines[start + 3].text, "load file: " + hexPath + "  checksum " + hex(fileChecksum, 4));
        // The rig's port is a pseudo-terminal: no USB serial number.
        EXPECT_TRUE(lines[start + 4].text.starts_with("port: COM1  /dev/")) << lines[start + 4].text;
        EXPECT_EQ(lines[start + 4].text.find("usb serial"), std::string::npos) << lines[start + 4].text;
    }
    // The lines follow in time: the header's time is not later than the run's lines.
    for (size_t i = 1; i < lines.size(); ++i) {
        // The stamps are compared as strings, which orders them by time only while they share one
        // fixed ISO layout.
        EXPECT_LE(lines[i - 1].time, lines[i].time) << lines[i - 1].text << " / " << lines[i].text;
    }
    // The search starts at the second header, so the Result line found belongs to the second run,
    // not the first.
    auto result = std::find_if(lines.begin() + static_cast<long>(starts[1]), lines.end(),
                               [](const LogLine& line) { return line.text.starts_with("Result: OK, "); });
    EXPECT_NE(result, lines.end()) << readText(log);
}

TEST_F(RunLog, AnInputErrorStillLogsTheHeaderFirst)
{
    startRig();
    std::string log = rig().dir().file("run.log");
    // The load file does not exist, so the run stops with input-error status 2 before any device
    // work.
    CliRun run = cli({"program", rig().dir().file("none.hex"), "--log", log});
    EXPECT_EQ(run.status, 2) << describe(run);
    std::vector<LogLine> lines = logLines(log);
    ASSERT_GE(lines.size(), 4u) << readText(log);
    EXPECT_TRUE(lines[0].text.starts_with("==== torv-cli ")) << readText(log);
    // The load-file line is still written, but it has no checksum because nothing was read.
    EXPECT_EQ(lines[3].text, "load file: " + rig().dir().file("none.hex"))
        << "no checksum for a file not read";
    // The last logged line carries the system's message for the missing file.
    EXPECT_NE(lines.back().text.find("No such file"), std::string::npos) << readText(log);
}

// The reset command frame, the device's acknowledge.
const std::regex kFrameLine(R"((\S+) (sent|received) ([0-9A-F]{2}( [0-9A-F]{2})*))");

TEST_F(RunLog, VerboseShowsTheFramesWithTheirTimes)
{
    startRig();
    std::string log = rig().dir().file("run.log");
    // -v together with --log sends the frames to standard output and to the log file.
    CliRun run = cli({"signature", "-v", "--log", log});
    EXPECT_EQ(run.status, 0) << describe(run);
    std::vector<std::string> sent;
    std::vector<std::string> received;
    for (const std::string& line : run.outLines()) {
        std::smatch match;
        if (std::regex_match(line, match, kFrameLine)) {
            EXPECT_TRUE(isIsoTime(match[1])) << line;
            (match[2] == "sent" ? sent : received).push_back(match[3]);
        }
    }
    // At least three sent frames are needed: two reset pulses, then the first command frame.
    ASSERT_GE(sent.size(), 3u) << describe(run);
    // The reset pulses are single zero bytes; then the reset command frame.
    EXPECT_EQ(sent[0], "00");
    EXPECT_EQ(sent[1], "00");
    EXPECT_EQ(sent[2].substr(0, 2), "01") << "a command frame starts with SOH";
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received[0].substr(0, 2), "02") << "a status frame starts with STX";
    // The log has them too, stamped with the time the bytes moved.
    std::vector<LogLine> lines = logLines(log);
    // In the log, a frame is its direction and bytes after the stamp, the same bytes as on
    // standard output.
    bool logged = std::any_of(lines.begin(), lines.end(),
                              [&](const LogLine& line) { return line.text == "sent " + sent[2]; });
    EXPECT_TRUE(logged) << readText(log);
}

// Without -v, no output line may have the shape of a frame line.
TEST_F(RunLog, WithoutVerboseNoFrames)
{
    startRig();
    CliRun run = cli({"signature"});
    EXPECT_EQ(run.status, 0) << describe(run);
    for (const std::string& line : run.outLines()) {
        EXPECT_FALSE(std::regex_match(line, kFrameLine)) << line;
    }
}

// With --json, each frame becomes an object of kind "frame" carrying the port, the time, the
// direction and the data as the same hex text.
TEST_F(RunLog, VerboseJsonGivesFrameObjects)
{
    startRig();
    CliRun run = cli({"signature", "-v", "--json"});
    EXPECT_EQ(run.status, 0) << describe(run);
    std::string error;
    std::vector<QJsonObject> objects = parseJsonLines(run.out, error);
    ASSERT_TRUE(error.empty()) << error;
    std::vector<QJsonObject> frames = ofKind(objects, "frame");
    // At least 4 frame objects are expected: the reset pulses and the command are sent, and at
    // least one reply is received.
    ASSERT_GE(frames.size(), 4u) << describe(run);
    static const std::regex kHex(R"([0-9A-F]{2}( [0-9A-F]{2})*)");
    bool sent = false;
    bool received = false;
    for (const QJsonObject& frame : frames) {
        EXPECT_EQ(frame.value("port").toString(), "COM1");
        EXPECT_TRUE(isIsoTime(frame.value("time").toString().toStdString()));
        EXPECT_TRUE(std::regex_match(frame.value("data").toString().toStdString(), kHex)) << describe(frame);
        // Only the exact strings "sent" and "received" count, so a misspelt direction leaves a
        // flag false.
        sent = sent || frame.value("direction") == "sent";
        received = received || frame.value("direction") == "received";
    }
    EXPECT_TRUE(sent);
    EXPECT_TRUE(received);
}

} // namespace
} // namespace torv::cli_test
