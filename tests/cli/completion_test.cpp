// The bash completion: sourced into bash, its function is called for a
// table of command lines and COMPREPLY is compared with the words expected
// (ports from `torv-cli ports` of the rig, profiles from the profile file).
#include "tests/cli/cli_fixture.h"

#include <algorithm>
#include <filesystem>

namespace torv::cli_test {
namespace {

const std::string kScript = std::string(TORV_SOURCE_DIR) + "/cli/completion/torv-cli.bash";

// Sources the script ($1), sets the words (the rest) and prints COMPREPLY.
const std::string kCall = "source \"$1\"; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _torv_cli; "
                          "printf '%s\\n' \"${COMPREPLY[@]}\"";

class Completion : public CliDeviceTest {
protected:
    void SetUp() override
    {
        startRig();
        std::filesystem::create_directories(rig().dir().path() / "config" / "torv");
        writeFile("config/torv/torv-cli.ini", "[lab]\nport = 1\n; [not]\n[bench two]\nfreq = 4\n");
        writeFile("dev.prm", "");
        writeFile("data.hex", "");
    }

    // COMPREPLY, sorted, for the words after the program; the last one is
    // the word being completed.
    std::vector<std::string> complete(const std::vector<std::string>& words)
    {
        std::vector<std::string> arguments{"-c", kCall, "completion", kScript, cliPath()};
        arguments.insert(arguments.end(), words.begin(), words.end());
        CliRunOptions options;
        options.setEnv = {"XDG_CONFIG_HOME=" + rig().dir().file("config")};
        CliRun run = runProgram("/bin/bash", arguments, options);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        std::vector<std::string> reply = run.outLines();
        std::erase(reply, "");
        std::sort(reply.begin(), reply.end());
        return reply;
    }
};

TEST_F(Completion, TableOfCommandLines)
{
    const std::string dir = rig().dir().path().string();
    using Words = std::vector<std::string>;
    struct Case {
        Words words;
        Words reply; // sorted
    } cases[] = {
        {{""},
         {"blank", "checksum", "epv", "erase", "get-security", "hex-info", "ports", "prm-info", "program",
          "security", "signature", "verify"}},
        {{"--port", "1", "ch"}, {"checksum"}},
        {{"--ra"}, {"--range"}},
        {{"--d"}, {"--dry-run"}},
        {{"--ve"}, {"--verbose", "--version"}},
        {{"hex-info", "app.hex", "--d"}, {"--dry-run", "--dump"}},
        {{"--range", ""}, {"area", "area:", "block", "block:", "chip", "file"}},
        {{"--options", "blank,v"}, {"blank,verify"}},
        {{"--security", "program,b"}, {"program,block-erase", "program,boot-block"}},
        {{"--options", "x"}, {}},
        {{"--format", ""}, {"auto", "bin", "elf", "hex"}},
        {{"--port", ""}, {"COM1"}},
        {{"--port", "CO"}, {"COM1"}},
        {{"--profile", ""}, {"bench two", "lab"}},
        {{"--prm", dir + "/d"}, {dir + "/dev.prm", dir + "/device.prm"}}, // the rig's own PRM file too
        {{"--port", "1", "program", dir + "/d"}, {dir + "/data.hex", dir + "/dev.prm", dir + "/device.prm"}},
        {{"--prm", dir + "/da"}, {}}, // no PRM file
        {{"--port", "1", "ports", ""}, {}},
        {{"--freq", ""}, {}},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& word : c.words) {
            line += " [" + word + "]";
        }
        EXPECT_EQ(complete(c.words), c.reply) << "torv-cli" << line;
    }
}

} // namespace
} // namespace torv::cli_test
