// Blank check, erase, erase with blank check first, and the autoprocedure,
// end to end against the simulator.
#include "tests/commands/command_rig.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace torv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The command codes the simulator records, used to check which commands were sent and in what
// order.
constexpr uint8_t kBlankCheck = 0x32;
constexpr uint8_t kChipErase = 0x20;
constexpr uint8_t kBlockErase = 0x22;
constexpr uint8_t kProgram = 0x40;

// Both ends are inclusive, so to must be below the flash size. For example, 0x800 to 0x7FFF checks
// everything after a 2 KiB image.
bool flashBlank(const std::vector<uint8_t>& flash, size_t from, size_t to)
{
    return std::all_of(flash.begin() + static_cast<ptrdiff_t>(from),
                       flash.begin() + static_cast<ptrdiff_t>(to) + 1, [](uint8_t b) { return b == 0xFF; });
}

// Writes one zero byte so that the block holding the address is no longer blank.
void dirty(torv::sim::Simulator& sim, uint32_t address)
{
    const uint8_t zero = 0x00;
    sim.setFlash(address, std::span(&zero, 1));
}

// A non-zero wholeDevice overrides the range, and data is the exact payload sent with the
// blank-check command.
struct BlankCase {
    const char* name;
    bool shortForm;
    RangeSelection range;
    int32_t wholeDevice;
    uint32_t dirtyAddress; // 0xFFFFFFFF: none
    std::vector<std::string> texts;
    std::vector<uint8_t> data; // of the blank-check command
};

TEST(BlankCheck, ReportsBlankOrNotBlankForTheChipOrTheBlocks)
{
    const uint32_t none = 0xFFFFFFFF;
    // The extended form sends a 3-byte start and a 3-byte end address. With 0x400-byte blocks, the
    // chip gives 0x000000 to 0x007FFF, and blocks 3 to 7 give 0xC00 to 8 × 0x400 - 1 = 0x1FFF.
    const std::vector<uint8_t> wholeChip{0x00, 0x00, 0x00, 0x00, 0x7F, 0xFF};
    const std::vector<uint8_t> blocks3to7{0x00, 0x0C, 0x00, 0x00, 0x1F, 0xFF};
    const std::string checking = "Flash Blank Checking...";
    const std::string blocksBlank = "block 003 to 007 blank check finish.";
    // clang-format off
    const BlankCase cases[] = {
        {"chip, blank", false, chipRange(), 0, none, {checking, "chip blank check finish."}, wholeChip},
        {"chip, not blank", false, chipRange(), 0, 0x7FFF, {checking, "not blank."}, wholeChip},
        {"blocks 3 to 7, extended form, dirty outside", false, blockRange(3, 7), 0, 0x2000,
         {checking, blocksBlank}, blocks3to7},
        {"blocks 3 to 7, extended form, dirty in block 7", false, blockRange(3, 7), 0, 0x1FFF,
         {checking, "not blank."}, blocks3to7},
        {"blocks 3 to 7, short form sends block 3 only", true, blockRange(3, 7), 0, none,
         {checking, blocksBlank}, {0x03}},
        {"short form, dirty in block 3", true, blockRange(3, 7), 0, 0x0C00, {checking, "not blank."}, {0x03}},
        {"kind 3 checks the block range, not the chip", true, blockRange(3, 7, 3), 0, 0x0000,
         {checking, blocksBlank}, {0x03}},
        {"whole device overrides the blocks", false, blockRange(3, 7), 1, none,
         {checking, "block 000 to 031 blank check finish."}, wholeChip},
    };
    // clang-format on
    for (const auto& c : cases) {
        // 0x2000 is the first byte of block 8, so it lies outside blocks 3 to 7, while 0x1FFF is
        // the last byte of block 7. The short form sends only the block number 3, and 0x0C00 is
        // that block's first byte. The kind-3 case dirties block 0 and still reports blank, so
        // only blocks 3 to 7 were checked.
        SCOPED_TRACE(c.name);
        CommandRig device(c.shortForm ? shortFormDevice() : PrmSpec{});
        if (c.dirtyAddress != none) {
            dirty(device.sim(), c.dirtyAddress);
        }
        device.connect();
        const Records records = device.blank(c.range, c.wholeDevice);
        EXPECT_THAT(texts(records), ElementsAreArray(c.texts));
        EXPECT_THAT(errorCodes(records), IsEmpty());
        EXPECT_THAT(device.commandCodes(), ElementsAre(kBlankCheck));
        EXPECT_EQ(device.commandData(kBlankCheck), c.data);
        // The port is closed after every command, which is why the tests call connect again before
        // each command.
        EXPECT_EQ(device.ctx()->port, -1) << "the port is closed after the command";
        device.expectNoViolations();
    }
}

// 0x05 leaves bit 1 clear, and the blank check is refused as not supported before anything is
// sent.
TEST(BlankCheck, WithoutSupportInThePrmIsRefused)
{
    PrmSpec spec;
    spec.supportedCommands = 0x05;
    CommandRig device(spec);
    device.connect();
    const Records records = device.blank(chipRange());
    EXPECT_THAT(errorCodes(records), ElementsAre(PRR_ERR_NOT_SUPPORTED));
    EXPECT_THAT(device.commandCodes(), IsEmpty());
    device.expectNoViolations();
}

// erasedFrom and erasedTo bound, inclusively, the bytes that must read 0xFF after the erase.
struct EraseCase {
    const char* name;
    bool shortForm;
    RangeSelection range;
    int32_t wholeDevice;
    uint8_t code;
    std::vector<uint8_t> data;
    std::string finish;
    uint32_t erasedFrom;
    uint32_t erasedTo;
};

TEST(Erase, ErasesTheChipOrTheBlockRangeOnly)
{
    const std::vector<uint8_t> wholeChip{0x00, 0x00, 0x00, 0x00, 0x7F, 0xFF};
    const std::vector<uint8_t> blocks3to7{0x00, 0x0C, 0x00, 0x00, 0x1F, 0xFF};
    const std::string chipDone = "chip erase finish.";
    const std::string blocksDone = "block 003 to 007 erase finish.";
    // clang-format off
    const EraseCase cases[] = {
        {"chip, extended form", false, chipRange(), 0, kChipErase, wholeChip, chipDone, 0x0000, 0x7FFF},
        {"chip, short form", true, chipRange(), 0, kChipErase, {}, chipDone, 0x0000, 0x7FFF},
        {"kind 3 erases the chip", false, blockRange(3, 7, 3), 0, kChipErase, wholeChip, chipDone, 0x0000, 0x7FFF},
        {"whole device with a block range erases the chip", true, blockRange(3, 7), 1, kChipErase, {}, chipDone,
         0x0000, 0x7FFF},
        {"blocks 3 to 7, extended form", false, blockRange(3, 7), 0, kBlockErase, blocks3to7, blocksDone,
         0x0C00, 0x1FFF},
        // The short form names the first block only; the device erases at
        // least that one.
        {"blocks 3 to 7, short form", true, blockRange(3, 7), 0, kBlockErase, {0x03}, blocksDone, 0x0C00, 0x0FFF},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommandRig device(c.shortForm ? shortFormDevice() : PrmSpec{});
        // The whole 0x8000-byte flash starts as zeros, so erased bytes show as 0xFF and kept bytes
        // stay 0x00.
        const std::vector<uint8_t> zeros(0x8000, 0x00);
        device.sim().setFlash(0, zeros);
        device.connect();
        const Records records = device.erase(c.range, c.wholeDevice);
        EXPECT_THAT(texts(records), ElementsAre("Flash Erasing...", c.finish));
        EXPECT_THAT(errorCodes(records), IsEmpty());
        EXPECT_THAT(device.commandCodes(), ElementsAre(c.code));
        EXPECT_EQ(device.commandData(c.code), c.data);
        const auto flash = device.sim().flash();
        EXPECT_TRUE(flashBlank(flash, c.erasedFrom, c.erasedTo));
        // The chip cases start at 0 and have no byte before the range.
        if (c.erasedFrom > 0) {
            EXPECT_EQ(flash[c.erasedFrom - 1], 0x00) << "the block before the range is kept";
        }
        // 0x2000 is the first byte of block 8, the block after blocks 3 to 7. In the short form it
        // also stays zero.
        if (c.code == kBlockErase) {
            EXPECT_EQ(flash[0x2000], 0x00) << "the block after the range is kept";
        }
        device.expectNoViolations();
    }
}

TEST(Erase, AnUnexpectedStatusIsAnIllegalStatus)
{
    // A kWrongStatus fault is injected on the chip erase command.
    CommandRig device(PrmSpec{}, [](torv::sim::Options& o) {
        o.faults.push_back({torv::sim::FaultKind::kWrongStatus, kChipErase, -1, 1, 0x55, 0});
    });
    device.connect();
    const Records records = device.erase(chipRange());
    EXPECT_THAT(errorCodes(records), ElementsAre(PRR_ERR_ILLEGAL_STATUS));
    device.expectNoViolations();
}

// When the blank-check option is set and the device is blank, the erase is skipped and "no need
// erase." is reported.
TEST(EraseWithBlankCheckFirst, SkipsTheEraseOfABlankDevice)
{
    CommandRig device;
    device.connect(PRR_OPT_BLANK_BEFORE_ERASE);
    const Records records = device.erase(chipRange());
    EXPECT_THAT(texts(records),
                ElementsAre("Flash Blank Checking...", "chip blank check finish.", "no need erase."));
    EXPECT_THAT(device.commandCodes(), ElementsAre(kBlankCheck)) << "no erase command is sent";
    device.expectNoViolations();
}

// A failed blank check leads straight to the erase, without the "not blank." text it gives on its
// own.
TEST(EraseWithBlankCheckFirst, ErasesADeviceThatIsNotBlankWithoutSayingNotBlank)
{
    CommandRig device;
    dirty(device.sim(), 0x4000);
    device.connect(PRR_OPT_BLANK_BEFORE_ERASE);
    const Records records = device.erase(chipRange());
    EXPECT_THAT(texts(records),
                ElementsAre("Flash Blank Checking...", "Flash Erasing...", "chip erase finish."));
    EXPECT_THAT(errorCodes(records), IsEmpty());
    EXPECT_THAT(device.commandCodes(), ElementsAre(kBlankCheck, kChipErase));
    EXPECT_TRUE(flashBlank(device.sim().flash(), 0, 0x7FFF));
    device.expectNoViolations();
}

// When the PRM file lacks blank-check support, the option is ignored and the erase is sent at
// once.
TEST(EraseWithBlankCheckFirst, ErasesAtOnceWhenThePrmHasNoBlankCheck)
{
    PrmSpec spec;
    spec.supportedCommands = 0x05;
    CommandRig device(spec);
    device.connect(PRR_OPT_BLANK_BEFORE_ERASE);
    const Records records = device.erase(chipRange());
    EXPECT_THAT(texts(records), ElementsAre("Flash Erasing...", "chip erase finish."));
    EXPECT_THAT(device.commandCodes(), ElementsAre(kChipErase));
    device.expectNoViolations();
}

struct AutoCase {
    const char* name;
    uint8_t supportedCommands;
    bool dirtyDevice;
    std::vector<uint8_t> commands;
    std::vector<std::string> milestones;
};

TEST(Autoprocedure, BlankChecksOrErasesThenPrograms)
{
    const AutoCase cases[] = {
        {"blank device",
         0x07,
         false,
         {kBlankCheck, kProgram},
         {"Flash Blank Checking...", "chip blank check finish.", "skip erase.", "Flash Programming Start...",
          "Flash Internal Verify OK!"}},
        {"device not blank",
         0x07,
         true,
         {kBlankCheck, kChipErase, kProgram},
         {"Flash Blank Checking...", "not blank, then erase.", "Flash Erasing...", "chip erase finish.",
          "Flash Programming Start...", "Flash Internal Verify OK!"}},
        {"no blank check in the PRM",
         0x05,
         true,
         {kChipErase, kProgram},
         {"Flash Erasing...", "chip erase finish.", "Flash Programming Start...",
          "Flash Internal Verify OK!"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrmSpec spec;
        spec.supportedCommands = c.supportedCommands;
        CommandRig device(spec);
        if (c.dirtyDevice) {
            dirty(device.sim(), 0x0100);
        }
        // A 0x800-byte image is loaded at address 0, so flash from 0x800 to 0x7FFF must read as
        // 0xFF afterwards.
        const auto bytes = patternBytes(0x800, 5);
        LoadImage* image = device.load(0x0000, bytes);
        device.connect(PRR_OPT_BLANK_BEFORE_ERASE);
        const Records records = device.autoprocedure(chipRange(), image);
        EXPECT_THAT(errorCodes(records), IsEmpty());
        // The milestones must appear in this order among the texts.
        EXPECT_TRUE(inOrder(records, c.milestones)) << ::testing::PrintToString(texts(records));
        // In the autoprocedure, a not-blank result is reported as "not blank, then erase." and
        // never as a bare "not blank.".
        EXPECT_EQ(countText(records, "not blank."), 0u);
        EXPECT_THAT(device.commandCodes(), ElementsAreArray(c.commands));
        const auto flash = device.sim().flash();
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), flash.begin()));
        EXPECT_TRUE(flashBlank(flash, 0x800, 0x7FFF)) << "the rest of the chip is filled with 0xFF";
        device.expectNoViolations();
    }
}

// Without the blank-check option, block range 0 to 0 is block-erased first. The verify option adds
// command 0x13 after the program command.
TEST(Autoprocedure, WithoutTheBlankCheckOptionErasesFirstAndChainsVerify)
{
    CommandRig device;
    LoadImage* image = device.load(0x0000, patternBytes(0x400));
    device.connect(PRR_OPT_VERIFY);
    const Records records = device.autoprocedure(blockRange(0, 0), image);
    EXPECT_THAT(errorCodes(records), IsEmpty());
    EXPECT_THAT(device.commandCodes(), ElementsAre(kBlockErase, kProgram, 0x13));
    device.expectNoViolations();
}

struct RangeErrorCase {
    const char* name;
    RangeSelection range;
};

// The table holds blocks 0 to 31, so block 32, block 200 or an end before the start is refused as
// a parameter error before anything is sent. connect is called again for the erase because the
// port closes after each command.
TEST(BlockNumbers, OutsideTheTableAreAnIllegalParameterAndNothingIsSent)
{
    const RangeErrorCase cases[] = {
        {"start block past the table", blockRange(32, 33)},
        {"end block past the table", blockRange(0, 200)},
        {"end before start", blockRange(7, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommandRig device;
        device.connect();
        EXPECT_THAT(errorCodes(device.blank(c.range)), ElementsAre(PRR_ERR_PARAMETER));
        device.connect();
        EXPECT_THAT(errorCodes(device.erase(c.range)), ElementsAre(PRR_ERR_PARAMETER));
        EXPECT_THAT(device.commandCodes(), IsEmpty());
        device.expectNoViolations();
    }
}

} // namespace
} // namespace torv::test
