// Setup choices as a front end without command-line options asks for them:
// a SetupRequest with some fields set, the rest from the PRM record.
#include "frontend/setup_defaults.h"

#include <gtest/gtest.h>

#include <array>

namespace torv::frontend {
namespace {

// The record points into this object's own blocks array, so a default copy of a Prm would keep
// pointing at the source's table; each test builds its own instead.
struct Prm {
    PrmRecord record{};
    // Four blocks of 0x400 bytes each, numbered 0 to 3 and covering 0x000..0xFFF.
    std::array<RangeEntry, 4> blocks{
        {{0, 0x000, 0x3FF}, {1, 0x400, 0x7FF}, {2, 0x800, 0xBFF}, {3, 0xC00, 0xFFF}}};

    Prm()
    {
        record.blockCount = 4;
        record.blockTable = blocks.data();
        record.defaultFrequency = 8.0;
        record.defaultMultiplyRate = 1.0F;
        record.defaultStartBlock = 0;
        record.defaultEndBlock = 3;
        record.supportedCommands = 0x02; // blocks only
        record.optsetByte1 = PRR_OPT_VERIFY;
        record.optionBits = PRR_SEC_DISABLE_CHIP_ERASE; // irreversible on the device
    }
};

// Start block 3 with end block 1 is invalid. Erase and Checksum use a range and are refused, while
// Signature and GetSecurity ignore it and pass.
TEST(SetupRequest, ARangeIsCheckedOnlyForCommandsThatUseOne)
{
    Prm prm;
    SetupRequest request;
    request.range = RangeRequest{PRR_RANGE_BLOCK, 3, 1}; // ends before it starts
    request.securityFlags = 0;
    struct Case {
        DeviceCommand command;
        bool ok;
    } cases[] = {
        {DeviceCommand::Erase, false},
        {DeviceCommand::Checksum, false},
        {DeviceCommand::Signature, true},
        {DeviceCommand::GetSecurity, true},
    };
    for (const Case& c : cases) {
        request.command = c.command;
        SetupChoice choice = chooseSetup(prm.record, request);
        EXPECT_EQ(choice.ok, c.ok) << static_cast<int>(c.command) << ": " << choice.error;
        // The error text is empty exactly when the choice is accepted.
        EXPECT_EQ(choice.error.empty(), c.ok) << static_cast<int>(c.command);
    }
}

// Only the start block and the multiply rate are set. The frequency and the options come from the
// record, and the end block from defaultEndBlock.
TEST(SetupRequest, UnsetFieldsTakeThePrmDefaultsAndBlocksFillIn)
{
    Prm prm;
    SetupRequest request;
    request.command = DeviceCommand::Verify;
    request.range = RangeRequest{PRR_RANGE_BLOCK, 2, std::nullopt};
    request.multiplyRate = 4.0;
    SetupChoice choice = chooseSetup(prm.record, request);
    ASSERT_TRUE(choice.ok) << choice.error;
    EXPECT_DOUBLE_EQ(choice.setup.frequency, 8.0);
    EXPECT_DOUBLE_EQ(choice.setup.multiplyRate, 4.0);
    EXPECT_EQ(choice.setup.commandOptions, PRR_OPT_VERIFY);
    EXPECT_EQ(choice.range.kind, PRR_RANGE_BLOCK);
    EXPECT_EQ(choice.range.startBlock, 2u);
    EXPECT_EQ(choice.range.endBlock, 3u); // the PRM file's default end block
    // Blocks 2 and 3 cover 0x800..0xFFF, which is 0x800 bytes.
    EXPECT_EQ(streamBytes(prm.record, choice.range), 0x800u);
}

TEST(SetupRequest, IrreversibleDefaultFlagsNeedTheRequestToNameThem)
{
    Prm prm;
    SetupRequest request;
    // Security with no flags named would write the record's defaults, which include disabling chip
    // erase, so it is refused with a message naming chip-erase.
    request.command = DeviceCommand::Security;
    SetupChoice refused = chooseSetup(prm.record, request);
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.error.find("chip-erase"), std::string::npos) << refused.error;

    request.securityFlags = PRR_SEC_DISABLE_CHIP_ERASE;
    SetupChoice named = chooseSetup(prm.record, request);
    ASSERT_TRUE(named.ok) << named.error;
    EXPECT_EQ(named.setup.securityFlags, PRR_SEC_DISABLE_CHIP_ERASE);

    // A command that writes no flags carries the defaults without asking.
    request = SetupRequest{};
    request.command = DeviceCommand::Program;
    SetupChoice program = chooseSetup(prm.record, request);
    ASSERT_TRUE(program.ok) << program.error;
    EXPECT_EQ(program.setup.securityFlags, PRR_SEC_DISABLE_CHIP_ERASE);
}

TEST(SetupDefaults, OptionAndSecurityBitsComeFromTheirOwnBitsOnly)
{
    // Options never take the high bits of optsetByte1: 0xFF gives only 0x0F. Security never takes
    // bits 3, 5, 6 or 7 of optionBits: 0xE8 gives no flag.
    struct Case {
        uint8_t optset;
        uint8_t optionBits;
        uint8_t options;
        uint8_t security;
    } cases[] = {
        {0x00, 0x00, 0x00, 0x00},
        {0xFF, 0xFF, 0x0F,
         PRR_SEC_DISABLE_PROGRAM | PRR_SEC_DISABLE_BLOCK_ERASE | PRR_SEC_DISABLE_CHIP_ERASE |
             PRR_SEC_DISABLE_BOOT_REWRITE},
        {0xF2, 0xE8, PRR_OPT_VERIFY, 0x00}, // bit 3 of the flags is no flag
        {0x09, 0x13, PRR_OPT_BLANK_BEFORE_ERASE | PRR_OPT_CHECKSUM,
         PRR_SEC_DISABLE_PROGRAM | PRR_SEC_DISABLE_BLOCK_ERASE | PRR_SEC_DISABLE_BOOT_REWRITE},
    };
    for (const Case& c : cases) {
        Prm prm;
        prm.record.optsetByte1 = c.optset;
        prm.record.optionBits = c.optionBits;
        // int{} makes the failure message print the byte as a number instead of a character.
        EXPECT_EQ(defaultCommandOptions(prm.record), c.options) << int{c.optset};
        EXPECT_EQ(defaultSecurityFlags(prm.record), c.security) << int{c.optionBits};
    }
}

} // namespace
} // namespace torv::frontend
