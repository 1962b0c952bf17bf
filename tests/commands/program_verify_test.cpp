// Program and verify end to end: the address range in block and image mode,
// fill and cut, the 10-percent records, the chain of option bits, and the
// failures of both.
#include "tests/commands/command_rig.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace torv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Command codes as the simulator records them, used to check which commands a chain sent and with
// what data.
constexpr uint8_t kProgram = 0x40;
constexpr uint8_t kVerify = 0x13;
constexpr uint8_t kChecksum = 0xB0;
constexpr uint8_t kSecurity = 0xA0;
// Text of the record written when the image reaches past the selected range and the rest is
// dropped.
const char* const kCut = "Since the address of HEX was over the specification range, it cut.";

// Both ends are inclusive: from 0 to 0x7FF gives 0x800 bytes.
std::vector<uint8_t> flashRange(torv::sim::Simulator& sim, size_t from, size_t to)
{
    const auto flash = sim.flash();
    return {flash.begin() + static_cast<ptrdiff_t>(from), flash.begin() + static_cast<ptrdiff_t>(to) + 1};
}

TEST(Program, BlockModeCutsTheImageAtTheLastSelectedBlock)
{
    // Image 0x0000-0x0FFF, blocks of 0x400, blocks 0 to 1: 0x000-0x7FF in 8
    // frames, the rest of the image cut.
    CommandRig device;
    const auto bytes = patternBytes(0x1000, 1);
    LoadImage* image = device.load(0x0000, bytes);
    device.connect();
    const Records records = device.program(blockRange(0, 1), image);
    EXPECT_THAT(errorCodes(records), IsEmpty());
    // The cut is reported before anything else, at 0 percent.
    EXPECT_EQ(records.front().text, std::string(kCut));
    EXPECT_EQ(records.front().percent, 0);
    // Start 0x000000, end 0x0007FF: the end of block 1, not the end of the image.
    EXPECT_EQ(device.commandData(kProgram), (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x00, 0x07, 0xFF}));
    // Seven acknowledged frames before the last one: eight frames in all.
    EXPECT_THAT(percentRecords(records, "Flash Programming"), ElementsAre(10, 20, 30, 50, 60, 70, 80));
    EXPECT_TRUE(inOrder(records, {kCut, "Flash Programming Start...", "Flash Programming finish!",
                                  "Flash Internal Verify OK!"}));
    EXPECT_EQ(flashRange(device.sim(), 0, 0x7FF), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 0x800));
    // Everything past the selected blocks stays erased, 0xFF: 0x8000 minus 0x800 leaves 0x7800
    // bytes.
    EXPECT_EQ(flashRange(device.sim(), 0x800, 0x7FFF), std::vector<uint8_t>(0x7800, 0xFF));
    device.expectNoViolations();
}

TEST(Program, ImageModeWidensToWholeBlocksWithLeadAndTrailFill)
{
    CommandRig device;
    const auto bytes = patternBytes(0x100, 9);
    // The image spans 0x1010 to 0x110F, inside the block that starts at 0x1000.
    LoadImage* image = device.load(0x1010, bytes);
    device.connect(PRR_OPT_VERIFY);
    // With the last argument 1 the image, not the block selection, sets the range; the block 0
    // selection has no effect on the addresses sent.
    const Records records = device.program(blockRange(0, 0), image, 1);
    EXPECT_THAT(errorCodes(records), IsEmpty());
    EXPECT_EQ(countText(records, kCut), 0u);
    // Widened to the whole block, 0x001000 to 0x0013FF, for program and verify alike.
    const std::vector<uint8_t> range{0x00, 0x10, 0x00, 0x00, 0x13, 0xFF};
    EXPECT_EQ(device.commandData(kProgram), range);
    EXPECT_EQ(device.commandData(kVerify), range);
    EXPECT_EQ(flashRange(device.sim(), 0x1010, 0x110F), bytes);
    // The 0x10 lead bytes before the image are written as 0xFF fill.
    EXPECT_EQ(flashRange(device.sim(), 0x1000, 0x100F), std::vector<uint8_t>(0x10, 0xFF));
    EXPECT_TRUE(hasText(records, "Flash Verifying finish!"));
    device.expectNoViolations();
}

TEST(Verify, ComparesTheFillBytesToo)
{
    // The verify of the same image fails when the lead fill does not match.
    CommandRig device;
    LoadImage* image = device.load(0x1010, patternBytes(0x100, 9));
    device.connect();
    ASSERT_THAT(errorCodes(device.program(blockRange(0, 0), image, 1)), IsEmpty());
    const uint8_t zero = 0x00;
    // One byte of the lead fill, below the image's first address, is changed to 0x00.
    device.sim().setFlash(0x1004, std::span(&zero, 1));
    device.connect();
    // The image itself still matches, so the verify error can only come from the changed fill
    // byte.
    const Records records = device.verify(blockRange(0, 0), image, 1);
    EXPECT_THAT(errorCodes(records), ElementsAre(PRR_ERR_VERIFY));
    EXPECT_EQ(records.back().text, std::string("ERROR: Flash verify error!"));
    device.expectNoViolations();
}

TEST(Program, ReportsTenPercentStepsOfAThousandBytes)
{
    PrmSpec spec;
    // A block of 1000 bytes, so the percents cannot land on round frame boundaries.
    spec.blockSize = 1000;
    spec.blockCount = 8;
    spec.areaEnds = {7999};
    spec.defaultEndBlock = 7;
    CommandRig device(spec);
    LoadImage* image = device.load(0x0000, patternBytes(1000, 3));
    device.connect(PRR_OPT_VERIFY);
    const Records records = device.program(blockRange(0, 0), image);
    EXPECT_THAT(errorCodes(records), IsEmpty());
    // With 256-byte frames the acknowledged bytes are 256, 512 and 768 of 1000, which is 25.6,
    // 51.2 and 76.8 percent; the records show 20, 50 and 70, each cut down to whole tens.
    EXPECT_THAT(percentRecords(records, "Flash Programming"), ElementsAre(20, 50, 70));
    EXPECT_THAT(percentRecords(records, "Flash Verifying"), ElementsAre(20, 50, 70));
    device.expectNoViolations();
}

TEST(Program, ASingleFrameWritesNoPercentRecord)
{
    PrmSpec spec;
    // 256-byte blocks put block 3 at 0x300 to 0x3FF, which the image at 0x300 fills exactly in one
    // frame.
    spec.blockSize = 0x100;
    spec.blockCount = 128;
    spec.defaultEndBlock = 127;
    CommandRig device(spec);
    const auto bytes = patternBytes(0x100, 7);
    LoadImage* image = device.load(0x0300, bytes);
    device.connect();
    const Records records = device.program(blockRange(3, 3), image);
    EXPECT_THAT(texts(records), ElementsAre("Flash Programming Start...", "Flash Programming finish!",
                                            "Flash Internal Verify OK!"));
    EXPECT_EQ(flashRange(device.sim(), 0x300, 0x3FF), bytes);
    device.expectNoViolations();
}

TEST(Program, ChainsVerifyChecksumAndSecurityInOneConnect)
{
    CommandRig device;
    LoadImage* image = device.load(0x0000, patternBytes(0x800, 2));
    // The block erase flag is set so the security byte at the end of the chain has a known value
    // to check.
    device.connect(PRR_OPT_VERIFY | PRR_OPT_CHECKSUM | PRR_OPT_SECURITY, PRR_SEC_DISABLE_BLOCK_ERASE);
    const Records records = device.program(blockRange(0, 1), image);
    EXPECT_THAT(errorCodes(records), IsEmpty());
    EXPECT_THAT(device.commandCodes(), ElementsAre(kProgram, kVerify, kChecksum, kSecurity));
    EXPECT_TRUE(
        inOrder(records, {"Flash Programming Start...", "Flash Programming finish!",
                          "Flash Internal Verify OK!", "Flash Verifying Start...", "Flash Verifying finish!",
                          "CheckSum Read Start...", "Security Flag Set Start...", "Send Security Flag...",
                          "Internal Verifying...", "Security Flag Setting finish!"}))
        << ::testing::PrintToString(texts(records));
    EXPECT_EQ(records.back().text, std::string("Security Flag Setting finish!"));
    // Block erase disabled is the only flag set, and this is the byte the simulator must hold
    // afterwards.
    EXPECT_EQ(device.sim().securityByte(), 0xFD);
    // The port closes once, after the last command of the chain.
    EXPECT_EQ(device.ctx()->port, -1);
    device.expectNoViolations();
}

struct ChainCase {
    const char* name;
    uint8_t options;
    // The command codes the simulator must see after the program, in order.
    std::vector<uint8_t> commands;
};

TEST(Program, TheFirstOptionBitThatAppliesPicksTheSuccessor)
{
    // Each case's option bits set which commands follow the program: verify, checksum and security
    // each run only when their bit is set, and when verify and security are both set, security
    // comes right after verify.
    const ChainCase cases[] = {
        {"none", 0, {kProgram}},
        {"verify", PRR_OPT_VERIFY, {kProgram, kVerify}},
        {"checksum", PRR_OPT_CHECKSUM, {kProgram, kChecksum}},
        {"security", PRR_OPT_SECURITY, {kProgram, kSecurity}},
        {"checksum and security", PRR_OPT_CHECKSUM | PRR_OPT_SECURITY, {kProgram, kChecksum, kSecurity}},
        {"verify and security", PRR_OPT_VERIFY | PRR_OPT_SECURITY, {kProgram, kVerify, kSecurity}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommandRig device;
        LoadImage* image = device.load(0x0000, patternBytes(0x400));
        device.connect(c.options);
        EXPECT_THAT(errorCodes(device.program(blockRange(0, 0), image)), IsEmpty());
        EXPECT_EQ(device.commandCodes(), c.commands);
        device.expectNoViolations();
    }
}

TEST(Verify, RequestedByTheApplicationStandsAlone)
{
    CommandRig device;
    LoadImage* image = device.load(0x0000, patternBytes(0x400));
    device.connect();
    ASSERT_THAT(errorCodes(device.program(blockRange(0, 0), image)), IsEmpty());
    // The chain bits are set on purpose: a verify the application asks for must not go on to the
    // checksum or security command.
    device.connect(PRR_OPT_CHECKSUM | PRR_OPT_SECURITY);
    const Records records = device.verify(blockRange(0, 0), image);
    EXPECT_THAT(errorCodes(records), IsEmpty());
    EXPECT_EQ(records.back().text, std::string("Flash Verifying finish!"));
    EXPECT_THAT(device.commandCodes(), ElementsAre(kVerify));
    device.expectNoViolations();
}

TEST(Verify, AMismatchIsAVerifyError)
{
    CommandRig device;
    const auto bytes = patternBytes(0x800, 4);
    LoadImage* image = device.load(0x0000, bytes);
    device.connect();
    ASSERT_THAT(errorCodes(device.program(blockRange(0, 1), image)), IsEmpty());
    // Clears the high nibble; the ASSERT below guards against a pattern byte that already had a
    // zero high nibble and would therefore be unchanged.
    const uint8_t changed = static_cast<uint8_t>(bytes[0x5A0] & 0x0F);
    ASSERT_NE(changed, bytes[0x5A0]);
    device.sim().setFlash(0x5A0, std::span(&changed, 1));
    device.connect();
    const Records records = device.verify(blockRange(0, 1), image);
    EXPECT_THAT(errorCodes(records), ElementsAre(PRR_ERR_VERIFY));
    EXPECT_EQ(countText(records, "Flash Verifying finish!"), 0u);
    device.expectNoViolations();
}

TEST(Verify, ADeviceNamedW31C0ReadsTheFirstStatusByItsLength)
{
    PrmSpec spec;
    // The name's "W31C0" prefix makes the verify read its first status by its length rather than
    // as a fixed reply.
    spec.entries[0].name = "W31C0123";
    CommandRig device(spec);
    LoadImage* image = device.load(0x0000, patternBytes(0x400));
    device.connect(PRR_OPT_VERIFY);
    ASSERT_STREQ(device.ctx()->deviceName, "W31C0123");
    const Records records = device.program(blockRange(0, 0), image);
    EXPECT_THAT(errorCodes(records), IsEmpty());
    EXPECT_TRUE(hasText(records, "Flash Verifying finish!"));
    device.expectNoViolations();
}

TEST(Program, ANonBlankCellFailsTheInternalVerify)
{
    CommandRig device;
    const uint8_t zero = 0x00;
    // A non-blank cell at 0x10, set before the program, so the device's internal verify after
    // writing finds a mismatch.
    device.sim().setFlash(0x10, std::span(&zero, 1));
    LoadImage* image = device.load(0x0000, std::vector<uint8_t>(0x100, 0x5A));
    device.connect(PRR_OPT_VERIFY);
    const Records records = device.program(blockRange(0, 0), image);
    EXPECT_THAT(errorCodes(records), ElementsAre(PRR_ERR_INTERNAL_VERIFY));
    EXPECT_EQ(countText(records, "Flash Programming finish!"), 0u);
    // A failed program stops the chain even though the verify option is set.
    EXPECT_THAT(device.commandCodes(), ElementsAre(kProgram)) << "no verify after a failed program";
    device.expectNoViolations();
}

TEST(Program, ASecondStatusByteOtherThanAckIsAWriteError)
{
    CommandRig device(PrmSpec{}, [](torv::sim::Options& o) {
        // The program's second status byte comes back as 0x0F instead of an acknowledge.
        o.faults.push_back({torv::sim::FaultKind::kSecondStatus, kProgram, 1, 1, 0x0F, 0});
    });
    LoadImage* image = device.load(0x0000, patternBytes(0x400));
    device.connect();
    EXPECT_THAT(errorCodes(device.program(blockRange(0, 0), image)), ElementsAre(PRR_ERR_WRITE));
    device.expectNoViolations();
}

TEST(Program, ImageModeRefusesAnImageOutsideEveryBlock)
{
    CommandRig device;
    // 0x10000 lies past the 32 KiB flash, so in image mode no block can contain the image.
    LoadImage* image = device.load(0x10000, patternBytes(0x100));
    device.connect();
    const Records records = device.program(chipRange(), image, 1);
    EXPECT_THAT(errorCodes(records), ElementsAre(PRR_ERR_PARAMETER));
    // The command is refused before any frame is sent.
    EXPECT_THAT(device.commandCodes(), IsEmpty());
    device.expectNoViolations();
}

TEST(Program, BlockModeWithTheImageOutsideTheBlocksSendsOnlyFill)
{
    CommandRig device;
    LoadImage* image = device.load(0x10000, patternBytes(0x100));
    device.connect();
    // In block mode the same image is cut away completely and block 2 is written with fill only.
    const Records records = device.program(blockRange(2, 2), image);
    EXPECT_THAT(errorCodes(records), IsEmpty());
    EXPECT_EQ(countText(records, kCut), 1u);
    // The fill is 0xFF, so the whole flash still reads as erased.
    EXPECT_EQ(flashRange(device.sim(), 0, 0x7FFF), std::vector<uint8_t>(0x8000, 0xFF));
    device.expectNoViolations();
}

TEST(Program, WithoutALoadedImageIsNotInitialized)
{
    CommandRig device;
    device.connect();
    // With no image loaded the program is refused before it sends anything.
    const Records records = device.program(blockRange(0, 0), nullptr);
    EXPECT_THAT(errorCodes(records), ElementsAre(PRR_ERR_NOT_INITIALIZED));
    EXPECT_THAT(device.commandCodes(), IsEmpty());
    device.expectNoViolations();
}

TEST(Program, BlockNumbersOutsideTheTableAreAnIllegalParameter)
{
    CommandRig device;
    LoadImage* image = device.load(0x0000, patternBytes(0x100));
    device.connect();
    // Block 32 is past the table; the second connect clears this command's list, so the codes
    // checked below belong only to the verify with block 40.
    EXPECT_THAT(errorCodes(device.program(blockRange(0, 32), image)), ElementsAre(PRR_ERR_PARAMETER));
    device.connect();
    EXPECT_THAT(errorCodes(device.verify(blockRange(40, 40), image)), ElementsAre(PRR_ERR_PARAMETER));
    EXPECT_THAT(device.commandCodes(), IsEmpty());
    device.expectNoViolations();
}

TEST(Program, AbortBetweenFramesEndsQuietlyAndClosesThePortAt9600)
{
    // Byte timing slows the transfer enough for the abort to arrive between frames.
    CommandRig device(PrmSpec{}, [](torv::sim::Options& o) { o.byteTiming = true; });
    LoadImage* image = device.load(0x0000, patternBytes(0x8000));
    device.connect(PRR_OPT_VERIFY);
    // The idle count is read before the program starts, so waitIdleAfter waits for the idle that
    // follows this run and not an earlier one.
    const uint32_t idle = device.session().idle();
    const RangeSelection range = chipRange();
    ASSERT_EQ(PRRFlshProg(device.ctx(), device.prm(), &range, image, 0), 0);
    // The first 10-percent record shows that frames are already flowing when the abort is sent.
    ASSERT_TRUE(device.session().waitForText("Flash Programming <10%>..."));
    ASSERT_EQ(PRRFlshAbort(device.ctx(), device.prm()), 0);
    ASSERT_TRUE(device.session().waitIdleAfter(idle));
    const Records records = device.session().drain();
    EXPECT_THAT(errorCodes(records), IsEmpty());
    // The abort ends with its own record and no error code; the program's finish record is never
    // written.
    EXPECT_EQ(records.back().text, std::string("Sequence Aborted."));
    EXPECT_EQ(countText(records, "Flash Programming finish!"), 0u);
    EXPECT_EQ(device.ctx()->port, -1);
    EXPECT_EQ(device.ctx()->phase, PRR_PHASE_IDLE);
    // After the abort the simulator's line is back at 9600, the speed the next connect expects.
    EXPECT_EQ(device.sim().lineSpeed(), 9600u);
    device.expectNoViolations();
}

} // namespace
} // namespace torv::test
