// The simulator's parts without a line: identity from a PRM record, time
// codes, frequency data, the frame reader and the fault syntax.
#include "sim/fault_spec.h"
#include "sim/identity.h"
#include "sim/time_code.h"
#include "sim/wire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace torv::sim {
namespace {

// Builds a zeroed PrmRecord with version 0x413, four 0x1000-byte blocks ending at 0xFFF through
// 0x3FFF, and one area up to 0x3FFF. The record's tables point into `blocks` and `areas`, so the
// fixture must outlive every use of `prm`, and the vectors must not grow after their data() is
// taken.
struct PrmFixture {
    std::unique_ptr<PrmRecord> prm = std::make_unique<PrmRecord>();
    std::vector<RangeEntry> blocks;
    std::vector<RangeEntry> areas;

    PrmFixture()
    {
        // Every field not set below, including all entries and slots, starts at zero.
        std::memset(prm.get(), 0, sizeof(PrmRecord));
        prm->prmVersion = 0x413;
        for (uint16_t i = 0; i < 4; ++i) {
            blocks.push_back({i, i * 0x1000u, i * 0x1000u + 0xFFF});
        }
        areas.push_back({0, 0, 0x3FFF});
        prm->blockCount = 4;
        prm->blockTable = blocks.data();
        prm->areaCount = 1;
        prm->areaTable = areas.data();
    }
    // The signature a test fills in lives in slot PRR_SLOT_16 of the chosen entry.
    PmtSignature& signature(int entry = 0) { return prm->entries[entry].slots[PRR_SLOT_16].signature; }
};

TEST(Identity, FromThePrmEntry)
{
    PrmFixture f;
    // Entry 1 is filled while entry 0 stays zero, so the result shows that identityFromPrm reads
    // the index it is given.
    auto& sig = f.signature(1);
    sig.vendor = 0x10;
    sig.extcode = 0x7F;
    sig.spec = 0x03;
    sig.devext = 0x00;
    sig.endAddress = 0x3FFF;
    std::strcpy(sig.deviceName, "KT7F0016ABCDEF"); // longer than the 10 the device sends
    // 0x0123 becomes version bytes 1, 2 and 3 in places 3 to 5, since 1 × 256 + 2 × 16 + 3 =
    // 0x123.
    f.prm->entries[1].slots[PRR_SLOT_18].words.h4[0] = 0x0123;

    DeviceIdentity id = identityFromPrm(*f.prm, 1);
    EXPECT_EQ(id.signature, (std::array<uint8_t, 4>{0x10, 0x7F, 0x03, 0x00}));
    EXPECT_FALSE(id.extended);
    EXPECT_EQ(id.name, "KT7F0016AB");
    EXPECT_EQ(id.endAddress, 0x3FFFu);
    EXPECT_EQ(id.blockEnds, (std::vector<uint32_t>{0xFFF, 0x1FFF, 0x2FFF, 0x3FFF}));
    EXPECT_EQ(id.areaEnds, (std::vector<uint32_t>{0x3FFF}));
    EXPECT_EQ(id.version, (std::array<uint8_t, 6>{0, 1, 0, 1, 2, 3}));
}

TEST(Identity, FirmwareValueIsRebuiltByTheHostsFormula)
{
    // Each value must come back through version[3] × 256 + version[4] × 16 + version[5], with each
    // of the two low places kept to one hex digit: 0x1234 gives 0x12, 3, 4, and 0xFFFF gives 0xFF,
    // 15, 15.
    for (uint16_t value : {0x0000, 0x0100, 0x0123, 0x0FFF, 0x1234, 0xFFFF}) {
        DeviceIdentity id;
        setFirmware(id, value);
        EXPECT_EQ(id.version[3] * 256 + id.version[4] * 16 + id.version[5], value);
        EXPECT_LE(id.version[4], 15);
        EXPECT_LE(id.version[5], 15);
    }
}

TEST(Identity, ExtendedFormRules)
{
    struct Case {
        std::array<uint8_t, 4> signature;
        uint16_t prmVersion;
        bool extended;
    };
    // In this table, spec 0x02 and 04 FE are extended already at PRM version 0x400, 01 FE is
    // extended only from 0x413 on, and 01 FD, 03 00 and an extcode of 0x7E are not extended.
    const Case cases[] = {
        {{0x10, 0x7F, 0x02, 0x00}, 0x0400, true},  {{0x10, 0x7F, 0x04, 0xFE}, 0x0400, true},
        {{0x10, 0x7F, 0x01, 0xFE}, 0x0413, true},  {{0x10, 0x7F, 0x01, 0xFE}, 0x0412, false},
        {{0x10, 0x7F, 0x01, 0xFD}, 0x0413, false}, {{0x10, 0x7F, 0x03, 0x00}, 0x0413, false},
        {{0x10, 0x7E, 0x04, 0xFE}, 0x0413, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.signature) + " " + std::to_string(c.prmVersion));
        EXPECT_EQ(isExtendedSignature(c.signature, c.prmVersion), c.extended);
        // Each case is also run through identityFromPrm, whose extended flag must agree with
        // isExtendedSignature for that record version.
        PrmFixture f;
        f.prm->prmVersion = c.prmVersion;
        f.signature().vendor = c.signature[0];
        f.signature().extcode = c.signature[1];
        f.signature().spec = c.signature[2];
        f.signature().devext = c.signature[3];
        EXPECT_EQ(identityFromPrm(*f.prm, 0).extended, c.extended);
    }
}

TEST(Identity, SignatureDataOfManyBlocksFitsOneFrame)
{
    DeviceIdentity id;
    id.name = "X";
    // With 100 blocks the signature data must come to exactly 256 bytes, the most a single length
    // byte can describe when 0 stands for 256.
    for (uint32_t i = 0; i < 100; ++i) {
        id.blockEnds.push_back(i * 0x100 + 0xFF);
    }
    id.areaEnds = {0x63FF};
    auto data = signatureData(id);
    EXPECT_EQ(data.size(), 256u);
    // Byte 16 holds the block count, and the name starts at byte 6.
    EXPECT_EQ(data[16], 100);
    EXPECT_EQ(data[6], 'X');
    EXPECT_EQ(data[7], 0); // the name is padded with zero bytes
}

TEST(TimeCode, ClockTimeRoundsUp)
{
    struct Case {
        uint16_t code;
        double mhz, multiply;
        uint32_t ms;
    };
    // Time in ms is cycles / (mhz × multiply × 1000), rounded up: 100000 cycles at 3 MHz is 33.3
    // ms, which gives 34. A zero frequency gives 0 instead of a division by zero.
    const Case cases[] = {
        {0x1003, 10, 1, 10},            // 100000 cycles
        {0x0010, 10, 1, 1},             // 1 cycle: a fraction of a millisecond counts as one
        {0x0000, 10, 1, 0},             // nothing
        {0x2004, 10, 4, 50},            // 2000000 cycles at 40 MHz
        {0x1003, 3, 1, 34},             // 33.3 ms
        {0x1003, 0, 1, 0},              // frequency not known yet
        {0x9999, 0.01, 1, 4000000000u}, // huge values are capped, not wrapped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(clockTimeMs(c.code, c.mhz, c.multiply), c.ms);
    }
}

TEST(FrequencyData, HostEncodings)
{
    struct Case {
        std::vector<uint8_t> data;
        std::optional<double> mhz;
    };
    // The first five rows decode to values from 0.01 to 100 MHz; every other row, including a
    // three-byte payload, must be refused with nullopt.
    const Case cases[] = {
        {{0x08, 0x00, 0x00, 0x04}, 8.0},          {{0x02, 0x00, 0x00, 0x05}, 20.0},
        {{0x0A, 0x00, 0x00, 0x05}, 100.0},        {{0x01, 0x00, 0x00, 0x02}, 0.01},
        {{0x09, 0x09, 0x09, 0x03}, 0.999},        {{0x0B, 0x00, 0x00, 0x05}, std::nullopt},
        {{0x0A, 0x00, 0x00, 0x04}, std::nullopt}, {{0x00, 0x05, 0x00, 0x05}, std::nullopt},
        {{0x01, 0x00, 0x00, 0x06}, std::nullopt}, {{0x01, 0x0A, 0x00, 0x04}, std::nullopt},
        {{0x01, 0x00, 0x00}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.data));
        auto mhz = frequencyFromData(c.data);
        ASSERT_EQ(mhz.has_value(), c.mhz.has_value());
        if (mhz) {
            // Decoded values are compared within 1e-9, because results such as 0.999 or 0.01 are
            // not exact in binary floating point.
            EXPECT_NEAR(*mhz, *c.mhz, 1e-9);
        }
    }
}

// Feeds the bytes one at a time, as the serving side receives them, and keeps each frame that
// feed() reports when that frame's last byte arrives.
std::vector<HostFrame> readAll(const std::vector<uint8_t>& bytes)
{
    FrameReader reader;
    std::vector<HostFrame> frames;
    for (uint8_t b : bytes) {
        if (auto frame = reader.feed(b)) {
            frames.push_back(*frame);
        }
    }
    return frames;
}

TEST(FrameReader, SplitsPulsesCommandsAndDataFrames)
{
    // Checksums here are the two's complement of the sum of the length byte and the bytes after
    // it: for the reset command 0x01 + 0x00 gives 0xFF, and for the frequency command 0x05 + 0x90
    // + 0x08 + 0x04 = 0xA1 gives 0x5F.
    std::vector<uint8_t> stream{0x00, 0x00, 0x01, 0x01, 0x00, 0xFF, 0x03,              // pulses, reset
                                0x01, 0x05, 0x90, 0x08, 0x00, 0x00, 0x04, 0x5F, 0x03}; // frequency 8 MHz
    std::vector<uint8_t> full(258, 0);
    // Length byte 0 means 256 data bytes, of which only the first is nonzero.
    full[1] = 0; // 256 bytes
    full[0] = 0x02;
    full[2] = 0xAA;
    full[256 + 2 - 1] = 0x00;
    unsigned sum = 0xAA;
    // The length byte adds nothing to the sum, so the checksum is just the negated 0xAA; end mark
    // 0x17 marks the frame as not the last.
    full.push_back(static_cast<uint8_t>(-sum));
    full.push_back(0x17);
    stream.insert(stream.end(), full.begin(), full.end());

    auto frames = readAll(stream);
    // Two pulse bytes, the reset and frequency commands and the data frame make five frames.
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[0].kind, HostFrame::Kind::kPulse);
    EXPECT_EQ(frames[1].kind, HostFrame::Kind::kPulse);
    EXPECT_EQ(frames[2].kind, HostFrame::Kind::kCommand);
    EXPECT_EQ(frames[2].code, 0x00);
    EXPECT_TRUE(frames[2].data.empty());
    EXPECT_EQ(frames[3].code, 0x90);
    EXPECT_EQ(frames[3].data, (std::vector<uint8_t>{0x08, 0x00, 0x00, 0x04}));
    EXPECT_EQ(frames[4].kind, HostFrame::Kind::kData);
    EXPECT_EQ(frames[4].data.size(), 256u);
    EXPECT_EQ(frames[4].data[0], 0xAA);
    EXPECT_FALSE(frames[4].last);
}

TEST(FrameReader, BrokenPiecesAndRecovery)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* problem;
    };
    // Each broken piece must yield one kBroken frame with exactly this problem text; in the first
    // case 0x01 + 0xC0 = 0xC1 calls for 0x3F, not 0x3E.
    const Case cases[] = {
        {"checksum", {0x01, 0x01, 0xC0, 0x3E, 0x03}, "command frame: checksum 0x3E, expected 0x3F"},
        {"command end mark", {0x01, 0x01, 0xC0, 0x3F, 0x17}, "command frame: end mark 0x17, expected 0x03"},
        {"data end mark", {0x02, 0x01, 0x42, 0xBD, 0x04}, "data frame: end mark 0x04, expected 0x03 or 0x17"},
        {"empty command", {0x01, 0x00}, "command frame with length 0"},
        {"stray", {0x7E}, "byte 0x7E outside a frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = c.bytes;
        // The good 0xC5 frame after each broken piece shows that the reader recovers and frames
        // the next bytes normally.
        bytes.insert(bytes.end(), {0x01, 0x01, 0xC5, 0x3A, 0x03}); // a good frame after it
        auto frames = readAll(bytes);
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0].kind, HostFrame::Kind::kBroken);
        EXPECT_EQ(frames[0].problem, c.problem);
        EXPECT_EQ(frames[1].kind, HostFrame::Kind::kCommand);
        EXPECT_EQ(frames[1].code, 0xC5);
    }
}

TEST(DeviceFrames, StatusAndDataReplies)
{
    // A status frame is 02, length, status bytes, checksum, 03: 0x01 + 0x06 = 0x07 gives 0xF9, and
    // 0x02 + 0x06 + 0x0F = 0x17 gives 0xE9.
    EXPECT_EQ(statusFrame(0x06), (std::vector<uint8_t>{0x02, 0x01, 0x06, 0xF9, 0x03}));
    EXPECT_EQ(statusFrame(0x06, 0x0F), (std::vector<uint8_t>{0x02, 0x02, 0x06, 0x0F, 0xE9, 0x03}));
    std::vector<uint8_t> bytes{0x12, 0x34};
    EXPECT_EQ(dataReplyFrame(bytes, true), (std::vector<uint8_t>{0x02, 0x02, 0x12, 0x34, 0xB8, 0x03}));
    std::vector<uint8_t> full(256, 0x01);
    // 256 data bytes give length byte 0, a 260-byte frame and, because the frame is not the last,
    // end mark 0x17.
    auto frame = dataReplyFrame(full, false);
    ASSERT_EQ(frame.size(), 260u);
    EXPECT_EQ(frame[1], 0x00);
    EXPECT_EQ(frame[258], 0x00); // 0 - (256 x 1) mod 256
    EXPECT_EQ(frame[259], 0x17);
}

TEST(FaultSpec, Syntax)
{
    struct Case {
        const char* spec;
        bool ok;
        FaultKind kind = FaultKind::kNegativeStatus;
        uint8_t command = 0xFF;
        int frame = kCommandFrame;
        int count = 1;
        uint8_t status = 0x15;
        size_t after = 0;
    };
    // A spec is a kind name, optionally followed by a colon and comma-separated key=value pairs:
    // cmd and status are hex in either case, cmd=any means 0xFF, frame takes a number or final or
    // cmd, and after sets afterBytes. An unset status defaults by kind: 0x15 for negative, 0x55
    // for wrong, 0x0F for second, and 0x06 otherwise. An unknown kind or key is refused, as is a
    // cmd beyond one byte or with a non-hex digit, a negative frame, a key without =, or an empty
    // value.
    const Case cases[] = {
        {"negative", true},
        {"negative:cmd=40,frame=2,count=3,status=07", true, FaultKind::kNegativeStatus, 0x40, 2, 3, 0x07},
        {"wrong:cmd=32", true, FaultKind::kWrongStatus, 0x32, kCommandFrame, 1, 0x55},
        {"noanswer:cmd=C0", true, FaultKind::kNoAnswer, 0xC0, kCommandFrame, 1, 0x06},
        {"second:cmd=13,frame=0", true, FaultKind::kSecondStatus, 0x13, 0, 1, 0x0F},
        {"wrong:cmd=a0,frame=final,status=1a", true, FaultKind::kWrongStatus, 0xA0, kFinalStatus, 1, 0x1A},
        {"drop:after=100", true, FaultKind::kDropLink, 0xFF, kCommandFrame, 1, 0x06, 100},
        {"early:cmd=any,frame=cmd", true, FaultKind::kEarlyEnd, 0xFF, kCommandFrame, 1, 0x06},
        {"broken:cmd=C5", true, FaultKind::kBrokenFrame, 0xC5, kCommandFrame, 1, 0x06},
        {"slow", false},
        {"negative:cmd=100", false},
        {"negative:cmd=4G", false},
        {"negative:frame=-3", false},
        {"negative:count", false},
        {"negative:speed=1", false},
        {"negative:status=", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        std::string error;
        auto fault = parseFaultSpec(c.spec, &error);
        ASSERT_EQ(fault.has_value(), c.ok) << error;
        if (!fault) {
            // Every refused spec must also leave a reason in error.
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(fault->kind, c.kind);
        EXPECT_EQ(fault->command, c.command);
        EXPECT_EQ(fault->frame, c.frame);
        EXPECT_EQ(fault->count, c.count);
        EXPECT_EQ(fault->status, c.status);
        EXPECT_EQ(fault->afterBytes, c.after);
    }
}

} // namespace
} // namespace torv::sim
