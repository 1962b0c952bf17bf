// Checksum, security flag set and its protections, and every command without
// a connect.
#include "tests/commands/command_rig.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

namespace torv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Command code of the checksum frame as the simulator records it; commandCodes and commandData in
// these tests look it up by this value.
constexpr uint8_t kChecksum = 0xB0;
constexpr uint8_t kSecurity = 0xA0;
// Exact text of the single record a command ends with when a protection set by the security flags
// refuses it.
const char* const kProtect = "Protect error (0x10) due to Security Setting.";

// Builds the text of the checksum's result record: the 16-bit sum as four zero-padded uppercase
// hex digits, so 0x8000 gives "CHECK SUM: [8000]". The 32-byte buffer holds that 17-character text
// with room to spare.
std::string checksumText(uint16_t sum)
{
    char text[32];
    std::snprintf(text, sizeof text, "CHECK SUM: [%04X]", sum);
    return text;
}

TEST(Checksum, EqualsTheLoadImageChecksumOverTheProgrammedBlocks)
{
    CommandRig device;
    // 0x800 bytes fill blocks 0 and 1 exactly, so the checksum covers programmed data only, with
    // no fill.
    const auto bytes = patternBytes(0x800, 11);
    LoadImage* image = device.load(0x0000, bytes);
    device.connect();
    // Programmed under a plain connect, so no checksum runs as part of the program chain.
    ASSERT_THAT(errorCodes(device.program(blockRange(0, 1), image)), IsEmpty());
    // The security option is set on purpose: a checksum the application asks for must not chain on
    // to the security command.
    device.connect(PRR_OPT_SECURITY);
    const Records records = device.checksum(blockRange(0, 1), image);
    EXPECT_THAT(texts(records), ElementsAre("CheckSum Read Start...", checksumText(image->imageChecksum)));
    EXPECT_EQ(records.back().percent, 100);
    EXPECT_THAT(device.commandCodes(), ElementsAre(kChecksum))
        << "a checksum of the application's stands alone";
    // Start and end addresses as three bytes each, high byte first: blocks 0 to 1 span 0x000000 to
    // 0x0007FF.
    EXPECT_EQ(device.commandData(kChecksum), (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x00, 0x07, 0xFF}));
    device.expectNoViolations();
}

TEST(Checksum, OfTheWholeChipCoversEveryBlockWhateverTheImage)
{
    CommandRig device;
    device.connect();
    // No image is needed: a chip range sums the whole flash whatever is loaded.
    const Records records = device.checksum(chipRange(), nullptr);
    // An erased 32 KiB: 0 - 0x8000 x 0xFF in 16 bits.
    EXPECT_THAT(texts(records), ElementsAre("CheckSum Read Start...", checksumText(0x8000)));
    // The whole chip ends at 0x007FFF, the last byte of the 32 KiB.
    EXPECT_EQ(device.commandData(kChecksum), (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x00, 0x7F, 0xFF}));
    device.expectNoViolations();
}

// One simulator fault on the checksum's reply, the range to sum, and the one error code the
// command must end with.
struct ChecksumErrorCase {
    const char* name;
    torv::sim::FaultKind kind;
    uint8_t status;
    RangeSelection range;
    int code;
};

// Each case must end with exactly its own code and never write a "retrying..." record, including
// the negative-status case, which still ends as retry-over.
TEST(Checksum, FailuresEndWithTheirCodes)
{
    const ChecksumErrorCase cases[] = {
        {"negative status, no retry", torv::sim::FaultKind::kNegativeStatus, 0x15, chipRange(),
         PRR_ERR_RETRY_OVER},
        {"unexpected status", torv::sim::FaultKind::kWrongStatus, 0x55, chipRange(), PRR_ERR_ILLEGAL_STATUS},
        {"data ends early", torv::sim::FaultKind::kEarlyEnd, 0, chipRange(), PRR_ERR_DATA_SEQUENCE},
        {"end block past the table", torv::sim::FaultKind::kWrongStatus, 0x55, blockRange(0, 32),
         PRR_ERR_PARAMETER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig per case, so a fault never carries over into the next case.
        CommandRig device(PrmSpec{}, [&](torv::sim::Options& o) {
            o.faults.push_back({c.kind, kChecksum, -1, 1, c.status, 0});
        });
        device.connect();
        const Records records = device.checksum(c.range, nullptr);
        EXPECT_THAT(errorCodes(records), ElementsAre(c.code));
        EXPECT_EQ(countText(records, "retrying..."), 0u);
        device.expectNoViolations();
    }
}

TEST(Security, SetsTheSecurityByteBuiltFromTheSetup)
{
    CommandRig device;
    // The security byte is built from the flags handed to the connect, not from arguments to the
    // security call.
    device.connect(0, PRR_SEC_DISABLE_PROGRAM | PRR_SEC_DISABLE_BOOT_REWRITE);
    const Records records = device.security();
    EXPECT_THAT(texts(records), ElementsAre("Security Flag Set Start...", "Send Security Flag...",
                                            "Internal Verifying...", "Security Flag Setting finish!"));
    std::vector<int> percents;
    for (const auto& r : records) {
        percents.push_back(r.percent);
    }
    // One percent per record, in the order 0, 30, 60, 100.
    EXPECT_THAT(percents, ElementsAre(0, 30, 60, 100));
    EXPECT_EQ(device.commandData(kSecurity), (std::vector<uint8_t>{0x00, 0x00}));
    // The simulator's stored byte after the command is checked against the value these two flags
    // must produce.
    EXPECT_EQ(device.sim().securityByte(), 0xEB);
    device.expectNoViolations();
}

// The flags to set, then whether the later command is an erase of the range or a program of it.
struct ProtectCase {
    const char* name;
    uint8_t securityFlags;
    bool erase; // else program
    RangeSelection range;
};

TEST(Security, ProtectionsRefuseLaterCommandsWithOneProtectRecord)
{
    const ProtectCase cases[] = {
        {"chip erase disabled", PRR_SEC_DISABLE_CHIP_ERASE, true, chipRange()},
        {"block erase disabled", PRR_SEC_DISABLE_BLOCK_ERASE, true, blockRange(2, 3)},
        {"program disabled", PRR_SEC_DISABLE_PROGRAM, false, blockRange(0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommandRig device;
        LoadImage* image = device.load(0x0000, patternBytes(0x400));
        device.connect(0, c.securityFlags);
        // The security command itself must succeed; only the commands after it are refused.
        ASSERT_THAT(errorCodes(device.security()), IsEmpty());
        // A new connect is needed because the port is closed once the security command ends.
        device.connect();
        const Records records = c.erase ? device.erase(c.range) : device.program(c.range, image);
        // The refusal is one record with the protect code, and it is the last record, at 100 of
        // 100.
        EXPECT_THAT(errorCodes(records), ElementsAre(PRR_ERR_PROTECT)) << "exactly one record carries a code";
        EXPECT_EQ(records.back().text, std::string(kProtect));
        EXPECT_EQ(records.back().percent, 100);
        EXPECT_EQ(records.back().scale, 100);
        // Even a refused command leaves the port closed, with -1.
        EXPECT_EQ(device.ctx()->port, -1);
        device.expectNoViolations();
    }
}

TEST(Security, AnEraseProtectionLeavesProgramAllowed)
{
    CommandRig device;
    const auto bytes = patternBytes(0x400, 6);
    LoadImage* image = device.load(0x0000, bytes);
    // The chip erase flag alone is set, so the program that follows must be accepted and write
    // every byte.
    device.connect(0, PRR_SEC_DISABLE_CHIP_ERASE);
    ASSERT_THAT(errorCodes(device.security()), IsEmpty());
    device.connect();
    EXPECT_THAT(errorCodes(device.program(blockRange(0, 0), image)), IsEmpty());
    const auto flash = device.sim().flash();
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), flash.begin()));
    device.expectNoViolations();
}

using Runner = Records (*)(CommandRig&, LoadImage*);

// Runner is a plain function pointer; each lambda in the table captures nothing, so it converts to
// one.
struct NoConnectCase {
    const char* name;
    Runner run;
};

TEST(Commands, WithoutAConnectEndWithNotConnected)
{
    const NoConnectCase cases[] = {
        {"blank check", [](CommandRig& d, LoadImage*) { return d.blank(chipRange()); }},
        {"erase", [](CommandRig& d, LoadImage*) { return d.erase(chipRange()); }},
        {"program", [](CommandRig& d, LoadImage* i) { return d.program(blockRange(0, 0), i); }},
        {"verify", [](CommandRig& d, LoadImage* i) { return d.verify(blockRange(0, 0), i); }},
        {"checksum", [](CommandRig& d, LoadImage* i) { return d.checksum(chipRange(), i); }},
        {"security", [](CommandRig& d, LoadImage*) { return d.security(); }},
        {"autoprocedure", [](CommandRig& d, LoadImage* i) { return d.autoprocedure(chipRange(), i); }},
    };
    // One rig serves every case: each case leaves the port closed again, as a new rig would be.
    CommandRig device;
    LoadImage* image = device.load(0x0000, patternBytes(0x100));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fails before any connect on the first pass, and on later passes because the previous
        // case's commands closed the port.
        EXPECT_THAT(errorCodes(c.run(device, image)), ElementsAre(PRR_ERR_NOT_CONNECTED))
            << "never connected";
        // The blank-before-erase option is only there so the connect succeeds with some setup; the
        // blank check below then uses up this connection.
        device.connect(PRR_OPT_BLANK_BEFORE_ERASE);
        ASSERT_THAT(errorCodes(device.blank(chipRange())), IsEmpty());
        // The blank check closed the port when it ended, so the same command fails again without a
        // fresh connect.
        EXPECT_THAT(errorCodes(c.run(device, image)), ElementsAre(PRR_ERR_NOT_CONNECTED))
            << "the port closed after the previous command";
        // Only the blank check's frame arrived since the connect: a refused command sends nothing
        // to the device.
        EXPECT_THAT(device.commandCodes(), ElementsAre(0x32));
    }
    device.expectNoViolations();
}

} // namespace
} // namespace torv::test
