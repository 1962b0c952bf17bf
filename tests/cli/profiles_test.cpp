// Profiles: sections of the profile file under XDG_CONFIG_HOME turned into
// options, the command line winning; unknown keys, bad values and missing
// profiles stop the run with status 2. Runs with --dry-run: no port is used.
#include "tests/cli/cli_fixture.h"
#include "tests/support/prm_builder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace torv::cli_test {
namespace {

// Each test gets a temporary folder holding a default PRM file; dir is declared before prm, so it
// exists when prm's initializer writes the file.
class Profiles : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string prm = dir.write("dev.prm", test::prmText({}));

    // The profile file lives at config/torv/torv-cli.ini under the temporary folder, so that
    // folder must exist before writeProfiles.
    void SetUp() override { std::filesystem::create_directories(dir.path() / "config" / "torv"); }

    void writeProfiles(const std::string& text) { dir.write("config/torv/torv-cli.ini", text); }

    CliRun run(const std::vector<std::string>& arguments)
    {
        CliRunOptions options;
        // XDG_CONFIG_HOME makes the run find the temporary profile file, and TORV_PORT_DIR sends
        // COMn to files in the temporary folder, which is why the port lines below report them
        // missing.
        options.setEnv = {"XDG_CONFIG_HOME=" + dir.file("config"), "TORV_PORT_DIR=" + dir.path().string()};
        return runCli(arguments, options);
    }
};

TEST_F(Profiles, TheCommandLineWins)
{
    // The ';' line is a comment, the key Options is taken though written with a capital, and the
    // port list is split at commas with spaces around them.
    writeProfiles("; the lab's bench\n"
                  "[lab]\n"
                  "prm = " +
                  prm +
                  "\n"
                  "port = 3, 4\n"
                  "freq = 5\n"
                  "Options = verify\n"
                  "range = block:1-2\n"
                  "dry-run = yes\n"
                  "[other]\n"
                  "freq = 7\n");
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::vector<std::string> lines; // present on standard output
    } cases[] = {
        {"the profile alone",
         {"--profile", "lab", "erase"},
         {"Port: COM3 (COM3, " + dir.file("COM3") + ", missing)",
          "Port: COM4 (COM4, " + dir.file("COM4") + ", missing)", "Frequency: 5.00 MHz (--freq, profile lab)",
          "Command options: verify (--options, profile lab)",
          "Range: block 1 to 2 (000400h-000BFFh) (--range, profile lab)"}},
        {"options on the command line",
         {"--profile", "lab", "--freq", "6", "--port", "9", "--options", "none", "erase"},
         {"Port: COM9 (COM9, " + dir.file("COM9") + ", missing)", "Frequency: 6.00 MHz (--freq)",
          "Command options: none (--options)",
          "Range: block 1 to 2 (000400h-000BFFh) (--range, profile lab)"}},
        {"after the command",
         {"erase", "--range", "chip", "--profile", "lab"},
         {"Range: chip (000000h-007FFFh) (--range)"}},
        {"section names without regard to case",
         {"--profile", "OTHER", "--prm", prm, "--port", "1", "--dry-run", "blank"},
         {"Frequency: 7.00 MHz (--freq, profile OTHER)"}},
    };
    // Every value names where it came from, the option alone or with the profile; block 1 to 2 is
    // 000400h-000BFFh, so each block of this PRM spans 400h bytes, and options after the command,
    // --profile included, count the same.
    for (const Case& c : cases) {
        CliRun result = run(c.arguments);
        EXPECT_EQ(result.status, 0) << c.what << "\n" << describe(result);
        std::vector<std::string> lines = result.outLines();
        for (const std::string& line : c.lines) {
            EXPECT_TRUE(containsLine(lines, line)) << c.what << ": " << line << "\n" << describe(result);
        }
    }
    // A list on the command line replaces the profile's whole list.
    CliRun gang = run({"--profile", "lab", "--port", "9", "blank"});
    EXPECT_EQ(lineStartingWith(gang.outLines(), "Port: COM3"), "") << describe(gang);
    EXPECT_EQ(lineStartingWith(gang.outLines(), "Port: COM4"), "") << describe(gang);
    EXPECT_NE(lineStartingWith(gang.outLines(), "Port: COM9"), "") << describe(gang);
    // Without --profile the file is not read.
    CliRun plain = run({"--prm", prm, "--port", "1", "--dry-run", "blank"});
    // Without a profile the frequency falls back to the PRM file's default.
    EXPECT_TRUE(containsLine(plain.outLines(), "Frequency: 10.00 MHz (PRM file default)")) << describe(plain);
}

TEST_F(Profiles, ProblemsStopTheRunWithStatus2)
{
    // base gives a working prm and port, so each case fails only because of its own added line.
    std::string base = "[lab]\nprm = " + prm + "\nport = 1\n";
    struct Case {
        const char* what;
        std::string file; // empty: no profile file
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {"no profile file",
         "",
         {"--profile", "lab", "blank"},
         "profile lab (" + dir.file("config/torv/torv-cli.ini") + "): no such file"},
        {"no such section", base, {"--profile", "bench", "blank"}, "no section [bench]"},
        {"an unknown key",
         base + "speed = 9600\n",
         {"--profile", "lab", "blank"},
         "unknown key \"speed\" (known: prm, port,"},
        {"a bad yes/no value",
         base + "json = maybe\n",
         {"--profile", "lab", "blank"},
         "json: \"maybe\" is no yes/no value"},
        {"a bad yes/no value for -v",
         base + "verbose = sometimes\n",
         {"--profile", "lab", "blank"},
         "verbose: \"sometimes\" is no yes/no value"},
        {"a value out of range", base + "freq = 500\n", {"--profile", "lab", "blank"}, "--freq"},
        {"a bad range", base + "range = most\n", {"--profile", "lab", "blank"}, "--range most"},
    };
    for (const Case& c : cases) {
        // Removing the file first keeps one case's profile out of the next; an empty file field
        // leaves it absent.
        std::filesystem::remove(dir.file("config/torv/torv-cli.ini"));
        if (!c.file.empty()) {
            writeProfiles(c.file);
        }
        CliRun result = run(c.arguments);
        EXPECT_EQ(result.status, 2) << c.what << "\n" << describe(result);
        // The error names where the bad value came from, the option for a value (--freq, --range
        // most) or the file path and section for a profile, and standard output stays empty.
        EXPECT_NE(result.err.find(c.error), std::string::npos) << c.what << "\n" << describe(result);
        EXPECT_EQ(result.out, "") << c.what;
    }
}

} // namespace
} // namespace torv::cli_test
