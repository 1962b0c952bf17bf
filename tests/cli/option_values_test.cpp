// The command line: option value lists, ranges, port arguments and the
// checks a device command needs.
#include "cli/cli_options.h"
#include "cli/port_args.h"
#include "control/torvctl.h"

#include <gtest/gtest.h>

#include <sstream>

namespace torv::cli {
namespace {

// A nullopt in bits means the text must be rejected.
struct BitsCase {
    const char* text;
    std::optional<uint8_t> bits;
};

TEST(OptionValues, CommandOptionLists)
{
    // Names around commas are trimmed, a repeated name counts once, "none" gives 0, and the empty
    // text, unknown names and the security flag chip-erase are rejected.
    const BitsCase cases[] = {
        {"blank", PRR_OPT_BLANK_BEFORE_ERASE},
        {"verify,checksum", PRR_OPT_VERIFY | PRR_OPT_CHECKSUM},
        {"checksum, security ,blank,verify", 0x0F},
        {"none", 0},
        {"verify,verify", PRR_OPT_VERIFY},
        {"", std::nullopt},
        {"verfy", std::nullopt},
        {"blank,chip-erase", std::nullopt},
    };
    for (const BitsCase& c : cases) {
        std::string error;
        EXPECT_EQ(parseCommandOptions(c.text, error), c.bits) << c.text;
        // The error is set exactly when parsing fails.
        EXPECT_EQ(error.empty(), c.bits.has_value()) << c.text;
    }
}

TEST(OptionValues, SecurityFlagListsUseTheDeviceSetupBits)
{
    // These names give different bits from the command options; the four together give 0x17, that
    // is 0x01 | 0x02 | 0x04 | 0x10.
    const BitsCase cases[] = {
        {"program", 0x01},
        {"block-erase", 0x02},
        {"chip-erase", 0x04},
        {"boot-block", 0x10},
        {"chip-erase,block-erase,program,boot-block", 0x17},
        {"none", 0},
        {"verify", std::nullopt},
    };
    for (const BitsCase& c : cases) {
        std::string error;
        EXPECT_EQ(parseSecurityFlags(c.text, error), c.bits) << c.text;
    }
}

TEST(OptionValues, UnknownNameIsNamedInTheError)
{
    std::string error;
    // "chip" is rejected even though chip-erase starts with it; the error quotes the bad name and
    // lists the known ones.
    ASSERT_FALSE(parseSecurityFlags("program,chip", error));
    EXPECT_NE(error.find("\"chip\""), std::string::npos) << error;
    EXPECT_NE(error.find("chip-erase"), std::string::npos) << error; // lists what is known
}

TEST(OptionValues, Ranges)
{
    struct Case {
        const char* text;
        bool ok;
        uint8_t kind;
        std::optional<uint32_t> start, end;
    };
    // A bare kind has no block numbers, block:7 means blocks 7 to 7, a start after the end is
    // rejected, chip takes no blocks, and names are case sensitive.
    const Case cases[] = {
        {"chip", true, PRR_RANGE_CHIP, {}, {}},
        {"block", true, PRR_RANGE_BLOCK, {}, {}},
        {"block:2-5", true, PRR_RANGE_BLOCK, 2, 5},
        {"block:7", true, PRR_RANGE_BLOCK, 7, 7},
        {"area", true, kRangeArea, {}, {}},
        {"area:0-1", true, kRangeArea, 0, 1},
        {"block:5-2", false, 0, {}, {}},
        {"block:", false, 0, {}, {}},
        {"block:a-b", false, 0, {}, {}},
        {"block:1-", false, 0, {}, {}},
        {"chip:0-1", false, 0, {}, {}},
        {"Chip", false, 0, {}, {}},
        {"blocks:1-2", false, 0, {}, {}},
    };
    for (const Case& c : cases) {
        std::string error;
        std::optional<RangeArgument> range = parseRange(c.text, error);
        ASSERT_EQ(range.has_value(), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(range->kind, c.kind) << c.text;
        EXPECT_EQ(range->startBlock, c.start) << c.text;
        EXPECT_EQ(range->endBlock, c.end) << c.text;
    }
}

TEST(OptionValues, PortArguments)
{
    struct Case {
        const char* text;
        bool ok;
        std::optional<unsigned> number;
        const char* path;
    };
    // A bare number or COMn in any case gives a port number, and text with a slash is a device
    // path; 0, 65536, a bare COM and a name without a slash are rejected.
    const Case cases[] = {
        {"3", true, 3, ""},
        {"COM12", true, 12, ""},
        {"com7", true, 7, ""},
        {"/dev/ttyUSB0", true, {}, "/dev/ttyUSB0"},
        {"/dev/serial/by-id/usb-X_Y-if00-port0", true, {}, "/dev/serial/by-id/usb-X_Y-if00-port0"},
        {"./pty", true, {}, "./pty"},
        {"0", false, {}, ""},
        {"COM0", false, {}, ""},
        {"65536", false, {}, ""},
        {"COM", false, {}, ""},
        {"ttyUSB0", false, {}, ""},
        {"3a", false, {}, ""},
        {"-1", false, {}, ""},
    };
    for (const Case& c : cases) {
        std::string error;
        std::optional<PortArgument> argument = parsePortArgument(c.text, error);
        ASSERT_EQ(argument.has_value(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(argument->number, c.number) << c.text;
            EXPECT_EQ(argument->devicePath, c.path) << c.text;
        }
    }
}

// Puts the program name in front, as argv has it, and hands back stderr when asked.
ParseResult parse(std::vector<const char*> args, std::string* errText = nullptr)
{
    args.insert(args.begin(), "torv-cli");
    std::ostringstream out, err;
    ParseResult result = parseCommandLine(static_cast<int>(args.size()), args.data(), out, err);
    if (errText != nullptr) {
        *errText = err.str();
    }
    return result;
}

TEST(CommandLine, DeviceCommandWithOptionsBeforeAndAfterIt)
{
    // Options before and after the command both apply, and each --port is added to the list in
    // order.
    ParseResult result = parse({"--prm", "d.prm", "--port", "1", "program", "app.hex", "--port", "COM2",
                                "--json", "--options", "verify", "--freq", "8"});
    ASSERT_TRUE(result.options);
    EXPECT_EQ(result.options->command, Command::Program);
    EXPECT_EQ(result.options->fileArgument, "app.hex");
    EXPECT_EQ(result.options->ports, (std::vector<std::string>{"1", "COM2"}));
    EXPECT_TRUE(result.options->json);
    EXPECT_EQ(result.options->frequency, 8.0);
    EXPECT_EQ(result.options->commandOptions, "verify");
}

TEST(CommandLine, InfoCommandsNeedNoDeviceOptions)
{
    ParseResult prm = parse({"prm-info", "d.prm"});
    ASSERT_TRUE(prm.options);
    EXPECT_EQ(prm.options->command, Command::PrmInfo);
    EXPECT_EQ(prm.options->fileArgument, "d.prm");
    ParseResult hex = parse({"hex-info", "a.hex", "--dump", "a.bin"});
    ASSERT_TRUE(hex.options);
    EXPECT_EQ(hex.options->dumpPath, "a.bin");
    ASSERT_TRUE(parse({"ports", "--json"}).options);
}

TEST(CommandLine, BadUsageStopsWithStatusTwoAndACause)
{
    struct Case {
        std::vector<const char*> args;
        const char* cause;
    };
    // Each case must give no options, exit status 2, and the cause word on stderr; the empty
    // argument list fails for want of a subcommand.
    const std::vector<Case> cases = {
        {{}, "subcommand"},
        {{"flash"}, "flash"},
        {{"--port", "1", "blank"}, "--prm"},
        {{"--prm", "d.prm", "blank"}, "--port"},
        {{"--prm", "d.prm", "--port", "1", "program"}, "LOADFILE"},
        {{"--prm", "d.prm", "--port", "1", "--options", "fast", "blank"}, "fast"},
        {{"--prm", "d.prm", "--port", "1", "--security", "all", "security"}, "all"},
        {{"--prm", "d.prm", "--port", "1", "--range", "block:3-1", "blank"}, "block"},
        {{"--prm", "d.prm", "--port", "1", "--freq", "0", "blank"}, "freq"},
        {{"--prm", "d.prm", "--port", "1", "--freq", "abc", "blank"}, "freq"},
        {{"--prm", "d.prm", "--port", "1", "--multiply", "-2", "blank"}, "multiply"},
        {{"--bogus", "ports"}, "bogus"},
    };
    for (const Case& c : cases) {
        std::string err;
        ParseResult result = parse(c.args, &err);
        EXPECT_FALSE(result.options);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_NE(err.find(c.cause), std::string::npos) << err;
    }
}

TEST(CommandLine, HelpStopsWithStatusZero)
{
    std::vector<const char*> args{"torv-cli", "--help"};
    std::ostringstream out, err;
    // Help goes to stdout and stops with status 0 and no options to run.
    ParseResult result = parseCommandLine(2, args.data(), out, err);
    EXPECT_FALSE(result.options);
    EXPECT_EQ(result.exitStatus, 0);
    for (const char* word :
         {"epv", "get-security", "prm-info", "--port", "--range", "Exit status", "TORV_PORT_DIR"}) {
        EXPECT_NE(out.str().find(word), std::string::npos) << word;
    }
}

} // namespace
} // namespace torv::cli
