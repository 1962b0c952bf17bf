// The DeviceSetup and RangeSelection that a run passes to the library: the
// PRM file's defaults as the setup sheet offers them, and the options.
#include "cli/setup_defaults.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace torv::cli {
namespace {

// A PRM record with 4 blocks of 0x400 bytes: block i runs from i * 0x400 to i * 0x400 + 0x3FF, so
// block 3 ends at 0xFFF. blockTable points into the blocks vector's storage, so the vector must
// not grow while the record is in use.
struct PrmFixture {
    std::unique_ptr<PrmRecord> prm = std::make_unique<PrmRecord>();
    std::vector<RangeEntry> blocks;

    PrmFixture()
    {
        for (uint16_t i = 0; i < 4; ++i) {
            blocks.push_back({i, i * 0x400u, i * 0x400u + 0x3FF});
        }
        prm->blockCount = 4;
        prm->blockTable = blocks.data();
        prm->defaultFrequency = 9.996; // shown as "10.00" by the sheet
        // 2.004 is expected back as 2.0.
        prm->defaultMultiplyRate = 2.004f;
        prm->defaultStartBlock = 1;
        prm->defaultEndBlock = 2;
        prm->optsetByte1 = 0xFA; // only bits 0-3 are options: verify, checksum
        prm->optionBits = 0xEB;  // bits 0, 1, 2, 4 are flags: program, block erase
        // Going by the cases below, bit 0 allows the chip range, bit 1 the block range and bit 2
        // the area range, so 0x07 allows all three.
        prm->supportedCommands = 0x07;
    }
};

// Only the command is set. Every other option keeps its default, so chooseSetup falls back to the
// PRM record.
CliOptions optionsFor(Command command)
{
    CliOptions options;
    options.command = command;
    return options;
}

TEST(SetupDefaults, ComeFromThePrmRecordAsTheSheetShowsThem)
{
    PrmFixture f;
    SetupChoice choice = chooseSetup(*f.prm, optionsFor(Command::Blank));
    ASSERT_TRUE(choice.ok) << choice.error;
    // 9.996 is rounded to two decimals, giving 10.00. The low four bits of 0xFA are 0xA, which
    // yields verify and checksum. 0xEB masked to bits 0, 1, 2 and 4 leaves bits 0 and 1, which
    // yields program and block erase. The range is chip because 0x07 allows it first, and blocks 1
    // to 2 come from the defaults.
    EXPECT_DOUBLE_EQ(choice.setup.frequency, 10.0);
    EXPECT_DOUBLE_EQ(choice.setup.multiplyRate, 2.0);
    EXPECT_EQ(choice.setup.commandOptions, PRR_OPT_VERIFY | PRR_OPT_CHECKSUM);
    EXPECT_EQ(choice.setup.securityFlags, PRR_SEC_DISABLE_PROGRAM | PRR_SEC_DISABLE_BLOCK_ERASE);
    EXPECT_EQ(choice.range.kind, PRR_RANGE_CHIP);
    EXPECT_EQ(choice.range.startBlock, 1u);
    EXPECT_EQ(choice.range.endBlock, 2u);
}

TEST(SetupDefaults, OptionsOverrideEveryDefault)
{
    PrmFixture f;
    CliOptions options = optionsFor(Command::Erase);
    options.frequency = 4.1934;
    options.multiplyRate = 8;
    options.commandOptions = "blank";
    options.securityFlags = "none";
    // "block:0-3" gives kind block with start 0 and end 3, replacing the defaults 1 and 2.
    options.range = "block:0-3";
    SetupChoice choice = chooseSetup(*f.prm, options);
    ASSERT_TRUE(choice.ok) << choice.error;
    EXPECT_DOUBLE_EQ(choice.setup.frequency, 4.1934); // typed values are not rounded
    EXPECT_DOUBLE_EQ(choice.setup.multiplyRate, 8.0);
    EXPECT_EQ(choice.setup.commandOptions, PRR_OPT_BLANK_BEFORE_ERASE);
    EXPECT_EQ(choice.setup.securityFlags, 0);
    EXPECT_EQ(choice.range.kind, PRR_RANGE_BLOCK);
    EXPECT_EQ(choice.range.startBlock, 0u);
    EXPECT_EQ(choice.range.endBlock, 3u);
}

TEST(SetupDefaults, RangeKindIsTheFirstThePrmFileAllows)
{
    struct Case {
        uint8_t supported;
        bool ok;
        uint8_t kind;
    };
    // 0x23 has bits 0, 1 and 5, so chip comes first. 0x38 sets only bits 3 to 5, so no range kind
    // is allowed, and the run is refused just as with 0x00.
    const Case cases[] = {
        {0x07, true, PRR_RANGE_CHIP},
        {0x06, true, PRR_RANGE_BLOCK},
        {0x04, true, kRangeArea},
        {0x23, true, PRR_RANGE_CHIP},
        {0x00, false, 0},
        {0x38, false, 0},
    };
    for (const Case& c : cases) {
        PrmFixture f;
        f.prm->supportedCommands = c.supported;
        SetupChoice choice = chooseSetup(*f.prm, optionsFor(Command::Program));
        EXPECT_EQ(choice.ok, c.ok) << int(c.supported);
        if (c.ok) {
            EXPECT_EQ(choice.range.kind, c.kind) << int(c.supported);
        } else {
            // The refusal names the supportedCommands field that caused it.
            EXPECT_NE(choice.error.find("supportedCommands"), std::string::npos) << choice.error;
        }
    }
}

TEST(SetupDefaults, RangeCommandsCheckTheRange)
{
    struct Case {
        uint8_t supported;
        const char* range;
        const char* cause; // "" when accepted
    };
    // block:2-4 ends at block 4 of a 0-to-3 table. An accepted case's empty cause makes the find
    // check below pass trivially, since find("") returns 0, so only the ok check decides those
    // cases.
    const Case cases[] = {
        {0x02, "chip", "does not allow the range kind chip"},
        {0x01, "area", "does not allow the range kind area"},
        {0x07, "block:2-4", "outside"},
        {0x07, "block:0-3", ""},
        {0x07, "area:3", ""},
    };
    for (const Case& c : cases) {
        PrmFixture f;
        f.prm->supportedCommands = c.supported;
        CliOptions options = optionsFor(Command::Verify);
        options.range = c.range;
        SetupChoice choice = chooseSetup(*f.prm, options);
        EXPECT_EQ(choice.ok, std::string(c.cause).empty()) << c.range;
        EXPECT_NE(choice.error.find(c.cause), std::string::npos) << c.range << ": " << choice.error;
    }
}

// Only block ranges check the defaults. Default end block 9 lies beyond 4 blocks, and the message
// states the table's size.
TEST(SetupDefaults, DefaultBlocksOutsideTheTableAreRefusedForBlockRanges)
{
    PrmFixture f;
    f.prm->supportedCommands = 0x02;
    f.prm->defaultEndBlock = 9;
    SetupChoice choice = chooseSetup(*f.prm, optionsFor(Command::Blank));
    EXPECT_FALSE(choice.ok);
    EXPECT_NE(choice.error.find("4 blocks"), std::string::npos) << choice.error;
    // Commands without a range do not care.
    EXPECT_TRUE(chooseSetup(*f.prm, optionsFor(Command::Signature)).ok);
}

// A zero default clock is refused with a hint to --freq until the option gives 5. A zero multiply
// rate is then refused on its own with a hint to --multiply, even though the frequency was given.
TEST(SetupDefaults, UnusableDefaultClockNeedsAnOption)
{
    PrmFixture f;
    f.prm->defaultFrequency = 0;
    SetupChoice choice = chooseSetup(*f.prm, optionsFor(Command::Signature));
    EXPECT_FALSE(choice.ok);
    EXPECT_NE(choice.error.find("--freq"), std::string::npos);
    CliOptions options = optionsFor(Command::Signature);
    options.frequency = 5;
    EXPECT_TRUE(chooseSetup(*f.prm, options).ok);
    f.prm->defaultMultiplyRate = 0;
    choice = chooseSetup(*f.prm, options);
    EXPECT_FALSE(choice.ok);
    EXPECT_NE(choice.error.find("--multiply"), std::string::npos);
}

// Disabling chip erase or boot block rewriting cannot be undone: such a flag
// is written only when the options name it, never from the PRM file alone.
TEST(SetupDefaults, IrreversibleDefaultFlagsNeedConfirmationWhenWritten)
{
    struct Case {
        Command command;
        const char* commandOptions; // nullptr: the PRM file's
        const char* security;       // nullptr: the PRM file's
        bool ok;
    };
    // Security with the PRM defaults, and Program or Epv writing "security", are refused. Verify
    // with the same option is accepted, so the check depends on the command. Naming a flag
    // explicitly, or choosing "program" alone, is accepted.
    const Case cases[] = {
        {Command::Security, nullptr, nullptr, false},
        {Command::Program, "verify,security", nullptr, false},
        {Command::Epv, "security", nullptr, false},
        {Command::Program, "verify", nullptr, true}, // no security written
        {Command::Verify, "security", nullptr, true},
        {Command::Blank, nullptr, nullptr, true},
        {Command::Security, nullptr, "chip-erase", true},
        {Command::Security, nullptr, "program", true},
    };
    for (const Case& c : cases) {
        PrmFixture f;
        // 0x15 has bits 0, 2 and 4 set.
        f.prm->optionBits = 0x15; // program, chip erase, boot block
        CliOptions options = optionsFor(c.command);
        if (c.commandOptions) {
            options.commandOptions = c.commandOptions;
        }
        if (c.security) {
            options.securityFlags = c.security;
        }
        SetupChoice choice = chooseSetup(*f.prm, options);
        EXPECT_EQ(choice.ok, c.ok) << static_cast<int>(c.command) << " " << choice.error;
        if (!c.ok) {
            // The refusal lists both irreversible flags in one text.
            EXPECT_NE(choice.error.find("chip-erase,boot-block"), std::string::npos) << choice.error;
        }
    }
}

// The chip kind ignores its start and end blocks and spans all 4 × 0x400 = 0x1000 bytes. Blocks 1
// to 2 span 2 × 0x400 = 0x800. An end block of 4 lies past the table, and a null block table gives
// 0.
TEST(SetupDefaults, StreamBytesSpanTheSelectedBlocks)
{
    PrmFixture f;
    RangeSelection chip{PRR_RANGE_CHIP, 2, 3, 0};
    RangeSelection blocks{PRR_RANGE_BLOCK, 1, 2, 0};
    RangeSelection outside{PRR_RANGE_BLOCK, 1, 4, 0};
    EXPECT_EQ(streamBytes(*f.prm, chip), 0x1000u);
    EXPECT_EQ(streamBytes(*f.prm, blocks), 0x800u);
    EXPECT_EQ(streamBytes(*f.prm, outside), 0u);
    f.prm->blockTable = nullptr;
    EXPECT_EQ(streamBytes(*f.prm, chip), 0u);
}

} // namespace
} // namespace torv::cli
