// Frames, checksums, addresses and the frequency data of the wire protocol.
#include "control/core/protocol/wire_protocol.h"
#include "control/torvctl.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace torv::protocol {
namespace {

using Bytes = std::vector<uint8_t>;

// buildCommandFrame returns the number of bytes it wrote; a refused frame returns 0 and so gives
// an empty vector.
Bytes commandFrame(uint8_t code, const Bytes& data)
{
    std::array<uint8_t, 16> out{};
    size_t length = buildCommandFrame(code, data, out);
    return Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(length));
}

Bytes dataFrame(const Bytes& data, bool last)
{
    std::array<uint8_t, kMaxFrameBytes> out{};
    size_t length = buildDataFrame(data, last, out);
    return Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(length));
}

// The checksum is the two's complement of the covered bytes' eight-bit sum: {0x01, 0x00} sums to 1
// and gives 0xFF, {0x80, 0x80} sums to 0x100 and gives 0, and an empty span gives 0.
TEST(Checksum, CoveredBytesAndChecksumAddUpToZero)
{
    struct Case {
        Bytes covered;
        uint8_t checksum;
    } cases[] = {
        {{}, 0x00},
        {{0x01, 0x00}, 0xFF},
        {{0xFF}, 0x01},
        {{0x80, 0x80}, 0x00},
        {{0x05, 0x90, 0x08, 0x00, 0x00, 0x04}, 0x5F},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(frameChecksum(c.covered), c.checksum) << ::testing::PrintToString(c.covered);
    }

    // 300 bytes counting up from 7 wrap past 0xFF, so the sum overflows eight bits many times and
    // the zero total must still hold.
    Bytes many(300);
    std::iota(many.begin(), many.end(), uint8_t{7});
    uint8_t sum = std::accumulate(many.begin(), many.end(), uint8_t{0},
                                  [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a + b); });
    EXPECT_EQ(static_cast<uint8_t>(sum + frameChecksum(many)), 0);
}

TEST(CommandFrame, LayoutForEachDataLength)
{
    struct Case {
        const char* what;
        uint8_t code;
        Bytes data;
        Bytes frame;
    } cases[] = {
        {"reset, no data", kCmdReset, {}, {0x01, 0x01, 0x00, 0xFF, 0x03}},
        {"signature read", kCmdSignature, {}, {0x01, 0x01, 0xC0, 0x3F, 0x03}},
        {"blank check of one block", kCmdBlankCheck, {0x05}, {0x01, 0x02, 0x32, 0x05, 0xC7, 0x03}},
        {"security set", kCmdSecurity, {0x00, 0x00}, {0x01, 0x03, 0xA0, 0x00, 0x00, 0x5D, 0x03}},
        {"frequency 8 MHz",
         kCmdFrequency,
         {0x08, 0x00, 0x00, 0x04},
         {0x01, 0x05, 0x90, 0x08, 0x00, 0x00, 0x04, 0x5F, 0x03}},
        {"program 0x000000-0x0007FF",
         kCmdProgram,
         {0x00, 0x00, 0x00, 0x00, 0x07, 0xFF},
         {0x01, 0x07, 0x40, 0x00, 0x00, 0x00, 0x00, 0x07, 0xFF, 0xB3, 0x03}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes frame = commandFrame(c.code, c.data);
        EXPECT_EQ(frame, c.frame);
        // A command frame is 01, a length that counts the code plus the data, the code, the data,
        // the checksum and 03, which makes five bytes more than the data.
        EXPECT_EQ(frame.size(), 5 + c.data.size());
    }
}

TEST(CommandFrame, RefusesTooMuchDataOrTooSmallOutput)
{
    std::array<uint8_t, 16> out{};
    Bytes seven(7, 0x11);
    // Six data bytes is the most a command frame takes, so seven makes the call return 0.
    EXPECT_EQ(buildCommandFrame(kCmdProgram, seven, out), 0u);

    std::array<uint8_t, 10> small{}; // 6 data bytes need 11
    Bytes six(6, 0x22);
    EXPECT_EQ(buildCommandFrame(kCmdProgram, six, small), 0u);
    // The size is checked before any byte is written, so the all-zero buffer stays as it was.
    EXPECT_EQ(small, (std::array<uint8_t, 10>{})) << "nothing written into a buffer that is too small";
}

TEST(DataFrame, FullFrameCarriesZeroLengthAndIs260Bytes)
{
    Bytes data(256);
    std::iota(data.begin(), data.end(), uint8_t{0}); // sums to 0x7F80
    for (bool last : {true, false}) {
        Bytes frame = dataFrame(data, last);
        ASSERT_EQ(frame.size(), 260u);
        EXPECT_EQ(frame[0], 0x02);
        // 256 data bytes do not fit in one length byte and are carried as 0.
        EXPECT_EQ(frame[1], 0x00);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), frame.begin() + 2));
        // The covered sum is 0x00 + 0x7F80, whose low byte is 0x80, and 0x80 + 0x80 = 0x100.
        EXPECT_EQ(frame[258], 0x80);
        EXPECT_EQ(frame[259], last ? 0x03 : 0x17);
    }
}

TEST(DataFrame, ShortFramesAndRefusals)
{
    EXPECT_EQ(dataFrame({0xFE, 0x03}, true), (Bytes{0x02, 0x02, 0xFE, 0x03, 0xFD, 0x03}));
    // 0x01 + 0x00 + 0xFF = 0x100, and the end mark is 17 because last is false.
    EXPECT_EQ(dataFrame({0x00}, false), (Bytes{0x02, 0x01, 0x00, 0xFF, 0x17}));

    std::array<uint8_t, kMaxFrameBytes + 8> out{};
    // An empty payload, 257 bytes, and a two-byte payload that needs six output bytes but is given
    // five are all refused with 0.
    EXPECT_EQ(buildDataFrame({}, true, out), 0u);
    Bytes tooLong(257, 0x55);
    EXPECT_EQ(buildDataFrame(tooLong, true, out), 0u);
    Bytes two(2, 0x55);
    EXPECT_EQ(buildDataFrame(two, true, std::span(out).first(5)), 0u);
}

TEST(Address, ThreeBytesMostSignificantFirst)
{
    uint8_t out[4] = {0, 0, 0, 0xEE};
    // Exactly three bytes are written, so out[3] keeps its 0xEE.
    putAddress(0x123456, out);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{0x12, 0x34, 0x56, 0xEE}));
    // Only the low 24 bits are kept; the leading 0x00 byte is dropped.
    putAddress(0x0001FFFF, out);
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{0x01, 0xFF, 0xFF}));
}

// Each case reads as MHz = d1.d2d3 × 10^(e − 4), with d1 to d3 in the first three bytes and e in
// the fourth. For example, 12.5 gives 1, 2, 5 with e = 5, 0.05 gives 5, 0, 0 with e = 2, and 100
// gives 10, 0, 0 with e = 5, so the first byte may be 0x0A.
TEST(Frequency, DigitsAndExponentCode)
{
    struct Case {
        double mhz;
        std::array<uint8_t, 4> data;
    } cases[] = {
        {8.0, {0x08, 0x00, 0x00, 0x04}},      {20.0, {0x02, 0x00, 0x00, 0x05}},
        {100.0, {0x0A, 0x00, 0x00, 0x05}},    {10.0, {0x01, 0x00, 0x00, 0x05}},
        {12.5, {0x01, 0x02, 0x05, 0x05}},     {9.99, {0x09, 0x09, 0x09, 0x04}},
        {4.194304, {0x04, 0x01, 0x09, 0x04}}, {1.0, {0x01, 0x00, 0x00, 0x04}},
        {0.3, {0x03, 0x00, 0x00, 0x03}},      {0.1, {0x01, 0x00, 0x00, 0x03}},
        {0.05, {0x05, 0x00, 0x00, 0x02}},     {0.01, {0x01, 0x00, 0x00, 0x02}},
    };
    for (const Case& c : cases) {
        std::array<uint8_t, 4> out{};
        EXPECT_EQ(encodeFrequency(c.mhz, out), PRR_OK) << c.mhz;
        EXPECT_EQ(out, c.data) << c.mhz << " MHz";
    }
}

TEST(Frequency, RefusesOutsideTheRange)
{
    // Values below 0.01 MHz or above 100 MHz are refused, as are zero, negative numbers, NaN and
    // infinity, and out is left untouched in every case.
    for (double mhz : {0.005, 0.0099, 100.01, 0.0, -8.0, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()}) {
        std::array<uint8_t, 4> out{0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(encodeFrequency(mhz, out), PRR_ERR_PRM_FILE) << mhz;
        EXPECT_EQ(out, (std::array<uint8_t, 4>{0xEE, 0xEE, 0xEE, 0xEE})) << mhz;
    }
}

} // namespace
} // namespace torv::protocol
