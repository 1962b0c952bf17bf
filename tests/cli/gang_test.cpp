// Gang programming: one command on several ports at once, each line with its
// port, a summary table, status 1 when any port fails.
#include "tests/cli/cli_fixture.h"

#include <algorithm>

namespace torv::cli_test {
namespace {

using torv::test::patternBytes;

class Gang : public CliDeviceTest {};

TEST_F(Gang, OneFailingPortFailsTheRunButNotTheOthers)
{
    startRig();
    torv::sim::Simulator& second = addSimulator(2);
    // COM3's device refuses programming: its security byte disables it.
    addSimulator(3, [](torv::sim::Options& options) { options.identity.securityByte = 0xFB; });
    std::vector<uint8_t> data = patternBytes(0x200, 9);
    std::string hex = hexFile("app.hex", 0x400, data);
    CliRun run = runCli({"--prm", rig().prmPath(), "--port", "1", "--port", "COM2", "--port", "3",
                         "--options", "none", "program", hex});
    EXPECT_EQ(run.status, 1) << describe(run);
    std::vector<std::string> lines = run.outLines();
    for (const char* port : {"COM1", "COM2", "COM3"}) {
        std::string prefix = std::string(port) + ": ";
        EXPECT_TRUE(containsLine(lines, prefix + "Connected: KT7F0032  signature 10 7F 04 FE  firmware 1.23"))
            << describe(run);
    }
    EXPECT_TRUE(containsLine(lines, "COM1: Flash Programming finish!")) << describe(run);
    EXPECT_TRUE(containsLine(lines, "COM2: Flash Programming finish!")) << describe(run);
    EXPECT_TRUE(containsLine(lines, "COM3: Protect error (0x10) due to Security Setting.")) << describe(run);
    // The load file is read once for all ports; every later line up to the
    // summary names its port.
    EXPECT_EQ(lines.front(), "Success read HEX file.");
    auto summary = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.empty(); });
    ASSERT_NE(summary, lines.end()) << describe(run);
    for (auto line = lines.begin() + 1; line != summary; ++line) {
        EXPECT_EQ(line->rfind("COM", 0), 0u) << *line;
    }
    std::string header = *(summary + 1);
    EXPECT_EQ(header.rfind("port", 0), 0u) << header;
    for (const char* column : {"device", "bytes", "time", "result"}) {
        EXPECT_NE(header.find(column), std::string::npos) << header;
    }
    std::string com1 = lineStartingWith({summary + 2, lines.end()}, "COM1 ");
    std::string com3 = lineStartingWith({summary + 2, lines.end()}, "COM3 ");
    EXPECT_NE(com1.find("KT7F0032"), std::string::npos) << com1;
    EXPECT_NE(com1.find(" 32768 "), std::string::npos) << com1;
    EXPECT_EQ(com1.substr(com1.size() - 2), "ok") << com1;
    EXPECT_NE(com3.find("FAILED: Protect error (0x10) due to Security Setting."), std::string::npos) << com3;
    EXPECT_EQ(lines.back(), "2 of 3 ports succeeded");
    for (torv::sim::Simulator* sim : {&rig().sim(), &second}) {
        std::vector<uint8_t> flash = sim->flash();
        EXPECT_TRUE(std::equal(data.begin(), data.end(), flash.begin() + 0x400));
    }
}

TEST_F(Gang, AllPortsSucceedAsJson)
{
    startRig();
    addSimulator(2);
    CliRun run =
        runCli({"--prm", rig().prmPath(), "--port", "1", "--port", "2", "--json", "--quiet", "signature"});
    EXPECT_EQ(run.status, 0) << describe(run);
    std::vector<std::string> lines = run.outLines();
    // quiet: each port's three answer records (name, data, firmware) and its
    // result, then the summary of the gang
    ASSERT_EQ(lines.size(), 9u) << describe(run);
    EXPECT_EQ(jsonField(lines.back(), "kind"), "summary");
    EXPECT_EQ(jsonField(lines.back(), "succeeded"), "2");
    EXPECT_EQ(jsonField(lines.back(), "exitStatus"), "0");
    std::vector<std::string> ports;
    for (const std::string& line : lines) {
        if (jsonField(line, "source") == "result") {
            EXPECT_EQ(jsonField(line, "result"), "ok") << line;
            ports.push_back(jsonField(line, "port"));
        }
    }
    std::sort(ports.begin(), ports.end());
    EXPECT_EQ(ports, (std::vector<std::string>{"COM1", "COM2"}));
}

} // namespace
} // namespace torv::cli_test
