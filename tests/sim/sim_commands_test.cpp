// The device commands after a connect: blank check, erase, program with the
// internal verify, verify, checksum, security and its protections.
#include "sim/device.h"
#include "sim_fixture.h"

namespace torv::simtest {
namespace {

using torv::sim::DeviceIdentity;

// Deterministic non-blank bytes, seed + 7 * i taken modulo 256: seed 0x11 gives 0x11, 0x18, 0x1F
// and so on. Because 7 is odd, any 256 consecutive values are all different, so a misplaced frame
// shows up in the comparison.
std::vector<uint8_t> pattern(size_t count, uint8_t seed)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    }
    return bytes;
}

class Commands : public SimTest {
protected:
    // Leaves the device connected at 115200, ready for commands.
    void startWith(const DeviceIdentity& identity)
    {
        start(options(identity));
        connect();
    }
    // Program [start, end] with `bytes` in 256-byte frames; returns the final status.
    std::vector<uint8_t> program(uint32_t startAddress, const std::vector<uint8_t>& bytes)
    {
        // The end address is inclusive: 600 bytes at 0x100 announce 0x100-0x357.
        host->send(commandFrame(0x40, address6(startAddress, startAddress + bytes.size() - 1)));
        // A refusal of the command itself, such as the 0x10 of a security bit, is returned before
        // any data frame is sent.
        auto first = status();
        if (first != status1(0x06)) {
            return first;
        }
        // Frames of 256 bytes with a shorter tail: 600 bytes go as 256, 256 and 88, and only the
        // third is marked last.
        for (size_t at = 0; at < bytes.size(); at += 256) {
            size_t n = std::min<size_t>(256, bytes.size() - at);
            bool last = at + n == bytes.size();
            host->send(dataFrame(std::span(bytes).subspan(at, n), last));
            // Each data frame gets a two-byte status; the first one that is not 06 06 is returned,
            // so the caller sees which answer broke off the transfer.
            auto frameStatus = status(2);
            if (frameStatus != status2(0x06, 0x06)) {
                return frameStatus;
            }
        }
        // After the last frame one more status follows. It carries the internal verify's result,
        // 0x1A in the over-write test below.
        return status();
    }
    // Verify [start, end] against `bytes`; returns the status of the last frame answered.
    std::vector<uint8_t> verify(uint32_t startAddress, const std::vector<uint8_t>& bytes)
    {
        // Unlike program, no status follows the last frame: the last frame's two-byte answer is
        // the result, and a mismatch shows up as 06 0F.
        host->send(commandFrame(0x13, address6(startAddress, startAddress + bytes.size() - 1)));
        auto answer = status();
        if (answer != status1(0x06)) {
            return answer;
        }
        for (size_t at = 0; at < bytes.size(); at += 256) {
            size_t n = std::min<size_t>(256, bytes.size() - at);
            host->send(dataFrame(std::span(bytes).subspan(at, n), at + n == bytes.size()));
            answer = status(2);
            if (answer != status2(0x06, 0x06)) {
                return answer;
            }
        }
        return answer;
    }
    std::vector<uint8_t> securitySet(uint8_t securityByte, uint8_t bootBlock)
    {
        // The command's data is always 00 00; the new security byte and boot block travel in the
        // one data frame that follows.
        host->send(commandFrame(0xA0, {0x00, 0x00}));
        auto answer = status();
        if (answer != status1(0x06)) {
            return answer;
        }
        std::vector<uint8_t> data{securityByte, bootBlock};
        host->send(dataFrame(data, true));
        answer = status();
        if (answer != status1(0x06)) {
            return answer;
        }
        // Three answers in all: to the command, to the data frame, and this final one.
        return status(); // the final status
    }
    // Each test also requires that the host kept every rule, so the simulator must not have
    // recorded any violation.
    void expectClean() { EXPECT_EQ(sim->violations(), std::vector<std::string>{}); }
};

TEST_F(Commands, BlankCheckByBlockNumberAndByAddress)
{
    struct Case {
        const char* name;
        bool extended;
        std::vector<uint8_t> data;
        uint32_t dirty; // address made non-blank before the second check
    };
    // Blocks are 0x400 bytes, so block 3 is 0x0C00-0x0FFF, the same range the extended case names.
    // The dirty address is the block's last byte in one case and its first in the other, so both
    // ends of the range are covered.
    const Case cases[] = {
        {"block 3", false, {3}, 0x0C00 + 0x3FF},
        {"address 0x0C00-0x0FFF", true, address6(0x0C00, 0x0FFF), 0x0C00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startWith(c.extended ? extendedDevice() : shortDevice());
        host->send(commandFrame(0x32, c.data));
        EXPECT_EQ(status(), status1(0x06));
        // A byte just outside the range does not count; one inside does.
        sim->setFlash(0x1000, std::vector<uint8_t>{0x00});
        host->send(commandFrame(0x32, c.data));
        EXPECT_EQ(status(), status1(0x06));
        sim->setFlash(c.dirty, std::vector<uint8_t>{0xFE});
        host->send(commandFrame(0x32, c.data));
        // Once a byte inside the range is not 0xFF, the blank check answers 0x1B.
        EXPECT_EQ(status(), status1(0x1B));
        expectClean();
        TearDown();
    }
}

// A simulator serving run after run keeps only the most recent commands:
// the oldest go, the newest are kept in order.
TEST_F(Commands, TheCommandHistoryIsBounded)
{
    startWith(shortDevice());
    // Fifty more than the history holds, so the fifty oldest blank checks must have been dropped.
    // The connect's reset and frequency commands, which come earlier, are dropped too.
    const size_t sent = torv::sim::Device::kMaxCommands + 50;
    for (size_t i = 0; i < sent; ++i) {
        // i % 32 cycles through the short device's 32 block numbers, so every check is valid and
        // each kept entry shows where it stood in the loop.
        host->send(commandFrame(0x32, {static_cast<uint8_t>(i % 32)}));
        ASSERT_EQ(status(), status1(0x06)) << i;
    }
    const auto commands = sim->commands();
    ASSERT_EQ(commands.size(), torv::sim::Device::kMaxCommands);
    for (size_t i = 0; i < commands.size(); ++i) {
        // With history size N and N + 50 sent, entry 0 is the check with loop index 50, whose data
        // is 50 % 32 = 18.
        const size_t number = sent - commands.size() + i; // the blank check's index in the loop
        ASSERT_EQ(commands[i].code, 0x32) << i;
        ASSERT_EQ(commands[i].data, std::vector<uint8_t>{static_cast<uint8_t>(number % 32)}) << i;
    }
    expectClean();
}

TEST_F(Commands, EraseChipAndBlocks)
{
    startWith(shortDevice());
    // The whole 0x8000-byte flash is zeroed first, so every 0xFF afterwards was written by an
    // erase.
    sim->setFlash(0x0000, std::vector<uint8_t>(0x8000, 0x00));
    host->send(commandFrame(0x22, {2})); // block 2: 0x800-0xBFF
    EXPECT_EQ(status(), status1(0x06));
    auto flash = sim->flash();
    // The bytes on each side of block 2 and its first and last bytes pin down the exact range that
    // was erased.
    EXPECT_EQ(flash[0x7FF], 0x00);
    EXPECT_EQ(flash[0x800], 0xFF);
    EXPECT_EQ(flash[0xBFF], 0xFF);
    EXPECT_EQ(flash[0xC00], 0x00);

    host->send(commandFrame(0x20));
    EXPECT_EQ(status(), status1(0x06));
    flash = sim->flash();
    EXPECT_EQ(std::count(flash.begin(), flash.end(), 0xFF), 0x8000);
    expectClean();
}

TEST_F(Commands, ExtendedEraseTakesAnAddressRange)
{
    startWith(extendedDevice());
    sim->setFlash(0x0000, std::vector<uint8_t>(0x8000, 0x00));
    // In the extended form both erase codes take an address range: 0x22 clears 0x1000-0x17FF, and
    // 0x20 clears only 0x4000-0x7FFF, which leaves 0x3FFF at zero.
    host->send(commandFrame(0x22, address6(0x1000, 0x17FF)));
    EXPECT_EQ(status(), status1(0x06));
    host->send(commandFrame(0x20, address6(0x4000, 0x7FFF)));
    EXPECT_EQ(status(), status1(0x06));
    auto flash = sim->flash();
    EXPECT_EQ(flash[0x0FFF], 0x00);
    EXPECT_EQ(flash[0x1000], 0xFF);
    EXPECT_EQ(flash[0x17FF], 0xFF);
    EXPECT_EQ(flash[0x1800], 0x00);
    EXPECT_EQ(flash[0x3FFF], 0x00);
    EXPECT_EQ(flash[0x4000], 0xFF);
    expectClean();
}

TEST_F(Commands, ProgramWritesFramesAndVerifiesInternally)
{
    startWith(shortDevice());
    auto bytes = pattern(600, 0x11); // frames of 256, 256 and 88 bytes
    EXPECT_EQ(program(0x100, bytes), status1(0x06));
    auto flash = sim->flash();
    EXPECT_EQ(std::vector<uint8_t>(flash.begin() + 0x100, flash.begin() + 0x100 + 600), bytes);
    // The bytes just before and just after the written range stay at 0xFF.
    EXPECT_EQ(flash[0xFF], 0xFF);
    EXPECT_EQ(flash[0x100 + 600], 0xFF);
    expectClean();
}

TEST_F(Commands, ProgramOverWrittenCellsFailsTheInternalVerify)
{
    startWith(shortDevice());
    sim->setFlash(0x200, std::vector<uint8_t>{0x0F});
    // 0x0F -> 0x03 only clears bits: fine. 0x0F -> 0xF0 needs 0 -> 1: fails.
    EXPECT_EQ(program(0x200, {0x03}), status1(0x06));
    // The first write is kept as 0x03, and the second program then starts from this value.
    EXPECT_EQ(sim->flash()[0x200], 0x03);
    EXPECT_EQ(program(0x200, {0xF0}), status1(0x1A));
    EXPECT_EQ(sim->flash()[0x200], 0x00); // ANDed like real flash
    expectClean();
}

TEST_F(Commands, VerifyComparesEveryFrame)
{
    startWith(shortDevice());
    // 512 bytes make two frames; byte 300 falls in the second, so the first frame's answer is
    // still 06 06 and the returned answer is the second frame's 06 0F.
    auto bytes = pattern(512, 0x40);
    sim->setFlash(0x400, bytes);
    EXPECT_EQ(verify(0x400, bytes), status2(0x06, 0x06));
    bytes[300] ^= 0x01;
    EXPECT_EQ(verify(0x400, bytes), status2(0x06, 0x0F));
    expectClean();
}

TEST_F(Commands, ChecksumIsZeroMinusTheSixteenBitSum)
{
    startWith(shortDevice());
    // 0x12 + 0x34 + 0xFF * 2 = 0x244; 0x10000 - 0x244 = 0xFDBC
    sim->setFlash(0x10, std::vector<uint8_t>{0x12, 0x34});
    // The range 0x10-0x13 holds the two set bytes plus two blank ones. The two checksum bytes are
    // sent high byte first in one frame marked last.
    host->send(commandFrame(0xB0, address6(0x10, 0x13)));
    EXPECT_EQ(status(), status1(0x06));
    EXPECT_EQ(dataReply(), dataFrame(std::vector<uint8_t>{0xFD, 0xBC}, true));
    // A blank chip: 0x8000 bytes of 0xFF sum to 0x7F8000, low 16 bits 0x8000.
    sim->eraseFlash();
    host->send(commandFrame(0xB0, address6(0, 0x7FFF)));
    EXPECT_EQ(status(), status1(0x06));
    EXPECT_EQ(dataReply(), dataFrame(std::vector<uint8_t>{0x80, 0x00}, true));
    expectClean();
}

TEST_F(Commands, RangesOutsideTheFlashAreRefused)
{
    startWith(shortDevice());
    struct Case {
        uint8_t code;
        std::vector<uint8_t> data;
    };
    // Each range reaches past the 0x8000-byte flash or runs backwards: one byte past the end, an
    // end before its start, 0x10000, block 32 (the last block is 31) and block 200.
    const Case cases[] = {
        {0x40, address6(0x7F00, 0x8000)},
        {0x13, address6(0x10, 0x0F)},
        {0xB0, address6(0, 0x10000)},
        {0x32, {32}},
        {0x22, {200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        host->send(commandFrame(c.code, c.data));
        // Each is refused with 0x05. expectClean below shows that an out-of-range request is a
        // refusal by the device, not a breach recorded against the host.
        EXPECT_EQ(status(), status1(0x05));
    }
    expectClean();
}

TEST_F(Commands, SecurityBitsForbidTheirCommands)
{
    struct Case {
        const char* name;
        uint8_t securityByte;
        uint8_t code;
        std::vector<uint8_t> data;
    };
    // Each case clears one bit of the security byte; the 0xEF case protects the boot blocks, and
    // 0x700-0x7FF and block 1 both lie inside them.
    const Case cases[] = {
        {"chip erase", 0xFE, 0x20, {}},
        {"block erase", 0xFD, 0x22, {5}},
        {"program", 0xFB, 0x40, address6(0x4000, 0x40FF)},
        {"boot block program", 0xEF, 0x40, address6(0x0700, 0x07FF)},
        {"boot block erase", 0xEF, 0x22, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto id = shortDevice();
        id.securityByte = c.securityByte;
        id.bootBlock = 1; // blocks 0 and 1: 0x000-0x7FF
        startWith(id);
        host->send(commandFrame(c.code, c.data));
        // The forbidden command is refused with 0x10 and is not recorded as a breach.
        EXPECT_EQ(status(), status1(0x10));
        expectClean();
        TearDown();
    }
}

TEST_F(Commands, BootProtectionLeavesOtherBlocksWritable)
{
    auto id = shortDevice();
    id.securityByte = 0xEF;
    id.bootBlock = 1;
    startWith(id);
    // 0x800 is block 2, the first block past the protected boot blocks 0 and 1, so both program
    // and erase there are accepted.
    EXPECT_EQ(program(0x800, pattern(16, 1)), status1(0x06));
    host->send(commandFrame(0x22, {2}));
    EXPECT_EQ(status(), status1(0x06));
    expectClean();
}

TEST_F(Commands, SecuritySetOnlyAddsProtections)
{
    startWith(extendedDevice());
    // 0xFE clears only the chip erase bit, and the extended-form chip erase below is refused.
    EXPECT_EQ(securitySet(0xFE, 4), status1(0x06)); // chip erase off
    EXPECT_EQ(sim->securityByte(), 0xFE);
    EXPECT_EQ(sim->bootBlock(), 4);
    host->send(commandFrame(0x20, address6(0, 0x7FFF)));
    EXPECT_EQ(status(), status1(0x10));

    // Asking for chip erase again does not lift the protection; program off is added.
    EXPECT_EQ(securitySet(0xFB, 4), status1(0x06));
    // 0xFE AND 0xFB gives 0xFA: a request can only clear bits, so the earlier protection stays.
    EXPECT_EQ(sim->securityByte(), 0xFA);
    host->send(commandFrame(0x40, address6(0x4000, 0x40FF)));
    EXPECT_EQ(status(), status1(0x10));

    // Once the boot block is protected its number stays.
    EXPECT_EQ(securitySet(0xEF, 4), status1(0x06));
    // 0xFF clears nothing, and the boot block number 9 is ignored because the boot protection is
    // already set; 0xFA AND 0xEF gives 0xEA.
    EXPECT_EQ(securitySet(0xFF, 9), status1(0x06));
    EXPECT_EQ(sim->bootBlock(), 4);
    EXPECT_EQ(sim->securityByte(), 0xEA);

    // The signature reply shows the new byte.
    host->send(commandFrame(0xC0));
    // The 23-byte reply has two bytes before its data. As the extended signature test shows, the
    // data's bytes 17 and 18 are the security byte and the boot block.
    EXPECT_EQ(status(), status1(0x06));
    auto reply = dataReply();
    ASSERT_EQ(reply.size(), 23u);
    EXPECT_EQ(reply[2 + 17], 0xEA);
    EXPECT_EQ(reply[2 + 18], 4);
    expectClean();
}

} // namespace
} // namespace torv::simtest
