// `make demo`: scripts/demo starts torv-sim on a private port folder, runs
// torv-cli's autoprocedure of the sample load file and stops the simulator.
#include "tests/cli/cli_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace torv::cli_test {
namespace {

TEST(Demo, ProgramsTheSampleThroughTheSimulatorAndCleansUp)
{
    CliRunOptions options;
    options.setEnv = {std::string("TORV_BUILD_DIR=") + TORV_BINARY_DIR};
    options.unsetEnv = {"TORV_PORT_DIR"};
    CliRun run = runProgram(std::string(TORV_SOURCE_DIR) + "/scripts/demo", {}, options);
    std::vector<std::string> lines = run.outLines();
    std::string describe = "exit " + std::to_string(run.status) + "\n" + run.out + run.err;
    EXPECT_EQ(run.status, 0) << describe;
    EXPECT_NE(lineStartingWith(lines, "Connected: "), "") << describe;
    EXPECT_TRUE(containsLine(lines, "skip erase.")) << describe;
    EXPECT_TRUE(containsLine(lines, "Flash Verifying finish!")) << describe;
    EXPECT_NE(lineStartingWith(lines, "CHECK SUM: ["), "") << describe;
    EXPECT_NE(lineStartingWith(lines, "Result: OK, "), "") << describe;
    EXPECT_TRUE(containsLine(lines, "demo: torv-cli exited with status 0")) << describe;
    // The rate of a simulator without line timing is not a unit's: the demo says so before the run.
    auto notice = std::find(lines.begin(), lines.end(),
                            "demo: the simulator runs without line timing: the rate shown is the "
                            "pseudo-terminal's, not a real unit's");
    ASSERT_NE(notice, lines.end()) << describe;
    auto result = std::find_if(lines.begin(), lines.end(),
                               [](const std::string& line) { return line.starts_with("Result: OK, "); });
    EXPECT_LT(notice, result) << describe;
    // The private port folder goes with the simulator.
    std::string command = lineStartingWith(lines, "demo: TORV_PORT_DIR=");
    ASSERT_NE(command, "") << describe;
    std::string folder = command.substr(20, command.find(' ', 20) - 20);
    EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
}

} // namespace
} // namespace torv::cli_test
