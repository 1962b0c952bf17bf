// Bad usage and input files that cannot be used: exit status 2, a message
// that names the cause, and nothing sent to the device.
#include "tests/cli/cli_fixture.h"

#include <algorithm>

namespace torv::cli_test {
namespace {

// Each test runs the CLI against the simulator rig, so the device's recorded commands show whether
// any input reached it.
class UsageAndFiles : public CliDeviceTest {};

// Replaces the first occurrence only. If the text is missing, the expectation fails and the input
// is returned unchanged, so a change in the PRM text shows up here rather than as a misleading
// case.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    size_t pos = text.find(from);
    EXPECT_NE(pos, std::string::npos) << from;
    return pos == std::string::npos ? text : text.replace(pos, from.size(), to);
}

TEST_F(UsageAndFiles, UnusableInputsStopBeforeTheDevice)
{
    startRig();
    torv::test::PrmSpec unsupported;
    // A signature that differs from the default entry's makes the device unsupported.
    unsupported.entries[0].signature = {0x10, 0x7F, 0x02, 0xFE};
    torv::test::PrmSpec limited;
    limited.supportedCommands = 0x02; // block only
    torv::test::PrmSpec locking;
    locking.securityDefaults = 0x04; // disable chip erase by default
    std::string prmText = torv::test::prmText({});
    std::string good = rig().prmPath();
    std::string unsupportedPrm = writeFile("unsupported.prm", torv::test::prmText(unsupported));
    // Only the version text changes, so the file's stored checksum no longer matches.
    std::string alteredPrm = writeFile("altered.prm", replaced(prmText, "FFVER 1.00", "FFVER 1.01"));
    // A changed PMT line makes the file fail its read, before any checksum check.
    std::string brokenPrm = writeFile("broken.prm", replaced(prmText, "PMT 00 10 00", "PMT 00 0A 00"));
    std::string limitedPrm = writeFile("limited.prm", torv::test::prmText(limited));
    std::string lockingPrm = writeFile("locking.prm", torv::test::prmText(locking));
    std::string notHex = writeFile("notes.txt", "hello\r\n");
    std::string emptyPrm = writeFile("empty.prm", "");
    std::string outside = writeFile("outside.hex", ":020000040020DA\r\n:0100000001FE\r\n:00000001FF\r\n");
    std::string hex = hexFile("app.hex", 0x100, {1, 2, 3});

    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> causes; // on standard error
    };
    // Each case has one bad input. Every listed cause must appear on standard error, so a case may
    // require both a fixed prefix and the system's reason.
    const std::vector<Case> cases = {
        {"no command", {}, {"subcommand"}},
        {"unknown command", {"--prm", good, "--port", "1", "flash"}, {"flash"}},
        {"no port", {"--prm", good, "blank"}, {"--port"}},
        {"bad port", {"--prm", good, "--port", "serial", "blank"}, {"--port serial"}},
        {"missing PRM file",
         {"--prm", rig().dir().file("none.prm"), "--port", "1", "blank"},
         {"ParameterFile Read Error", "No such file"}},
        {"PRM file that fails its read",
         {"--prm", brokenPrm, "--port", "1", "blank"},
         {"ParameterFile Read Error", "not a valid PRM file"}},
        {"empty PRM file",
         {"--prm", emptyPrm, "--port", "1", "blank"},
         {"ParameterFile Read Error", "not a PRM file"}},
        {"PRM file of another kind", {"--prm", notHex, "--port", "1", "blank"}, {"not a PRM file"}},
        {"PRM path of a folder",
         {"--prm", rig().dir().path().string(), "--port", "1", "blank"},
         {"a folder"}},
        {"unsupported device", {"--prm", unsupportedPrm, "--port", "1", "blank"}, {"Not support device."}},
        {"altered PRM file", {"--prm", alteredPrm, "--port", "1", "blank"}, {"ParameterFile CHECKSUM Error"}},
        {"range kind the PRM file does not allow",
         {"--prm", limitedPrm, "--port", "1", "--range", "chip", "blank"},
         {"range kind chip"}},
        {"irreversible default security flags",
         {"--prm", lockingPrm, "--port", "1", "security"},
         {"chip-erase", "cannot be undone"}},
        {"missing load file",
         {"--prm", good, "--port", "1", "program", rig().dir().file("none.hex")},
         {"Error on Load File", "No such file"}},
        {"load file that is no HEX file",
         {"--prm", good, "--port", "1", "verify", notHex},
         {"Error on Load File", "Intel HEX or S-record"}},
        {"load file with data beyond the image",
         {"--prm", good, "--port", "1", "epv", outside},
         {"Error on Load File", "line 2: ", "outside the 2 MiB image"}},
        {"device path that does not exist",
         {"--prm", good, "--port", "/dev/ttyNOPE9", "blank"},
         {"no such serial device"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CliRun run = runCli(c.arguments);
        // Usage and input errors all share exit status 2.
        EXPECT_EQ(run.status, 2) << describe(run);
        for (const std::string& cause : c.causes) {
            EXPECT_NE(run.err.find(cause), std::string::npos) << cause << "\n" << describe(run);
        }
        // No run may reach the point of printing a Result line.
        EXPECT_EQ(run.out.find("Result:"), std::string::npos) << describe(run);
    }
    // The check runs once after all cases, so any single case that sent a command fails it.
    EXPECT_TRUE(sim().commands().empty()) << "no input failure may reach the device";
}

// --help needs no rig. It exits with 0 and lists commands, options and examples on standard
// output.
TEST_F(UsageAndFiles, HelpAndItsStatus)
{
    CliRun run = runCli({"--help"});
    EXPECT_EQ(run.status, 0);
    for (const char* word : {"program", "hex-info", "--security", "Examples:"}) {
        EXPECT_NE(run.out.find(word), std::string::npos) << word;
    }
}

} // namespace
} // namespace torv::cli_test
