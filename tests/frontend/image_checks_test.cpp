// Checks of a load image against the device and a chosen range, the
// device-style checksum, and the limits of typed clock values.
#include "frontend/image_checks.h"
#include "frontend/setup_defaults.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace torv::frontend {
namespace {

// Four blocks of 0x400 bytes cover 0x000 to 0xFFF, so the device ends at 0xFFF, the figure the
// refusal texts quote as 000FFFh.
struct Device {
    PrmRecord record{};
    std::array<RangeEntry, 4> blocks{
        {{0, 0x000, 0x3FF}, {1, 0x400, 0x7FF}, {2, 0x800, 0xBFF}, {3, 0xC00, 0xFFF}}};

    // The record points into this object's own array, so a Device is used where it was built. A
    // copy would still point at the source's blocks.
    Device()
    {
        record.blockCount = 4;
        record.blockTable = blocks.data();
    }
};

// An image as the reader leaves it: 2 MiB of 0xFF with the file's bytes.
struct Image {
    // Every byte outside the file's span stays 0xFF, which the checksum cases count on for blocks
    // that hold no file data.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(PRR_IMAGE_SIZE, 0xFF);
    LoadImage image{};

    Image(uint32_t start, uint32_t end)
    {
        for (uint32_t a = start; a <= end; ++a) {
            // Only the low 8 bits of a × 7 + 1 are kept: at 0x100 that is 0x701, stored as 0x01.
            bytes[a] = static_cast<uint8_t>(a * 7 + 1);
        }
        image.imageData = bytes.data();
        image.rangeStart = start;
        image.rangeEnd = end;
        image.imageStart = start & ~0xFu;
        // For start 0xF80 and end 0xFFF, imageStart is 0xF80. Then 0x7F + 0x100 = 0x17F, which
        // shifts down and back up to 0x100, so the image covers 0xF80 to 0x107F, past 0xFFF. The
        // first fit case still expects it accepted.
        image.imageLength = ((end - image.imageStart + 0x100) >> 8) << 8; // may reach past the device
    }
};

// Only kind and the two block numbers are set; showAddressWord stays 0.
RangeSelection blocks(uint32_t first, uint32_t last)
{
    RangeSelection range{};
    range.kind = PRR_RANGE_BLOCK;
    range.startBlock = first;
    range.endBlock = last;
    return range;
}

TEST(BlocksCovering, FromTheBlockOfTheFirstAddressToThatOfTheLast)
{
    Device device;
    struct Case {
        AddressSpan data;
        std::optional<BlockSpan> blocks;
    } cases[] = {
        {{0x000, 0x000}, BlockSpan{0, 0}}, // one byte at the start
        {{0x3FF, 0x400}, BlockSpan{0, 1}}, // two bytes across a block edge
        {{0x900, 0xCFF}, BlockSpan{2, 3}}, // inside two blocks
        {{0x400, 0x7FF}, BlockSpan{1, 1}}, // exactly one block
        {{0x000, 0xFFF}, BlockSpan{0, 3}}, // the whole device
        {{0xF00, 0x1000}, std::nullopt},   // ends past the last block
        {{0x800, 0x700}, std::nullopt},    // no data
    };
    for (const Case& c : cases) {
        std::optional<BlockSpan> blocks = blocksCovering(device.record, c.data);
        ASSERT_EQ(blocks.has_value(), c.blocks.has_value()) << std::hex << c.data.start;
        if (blocks) {
            EXPECT_EQ(blocks->first, c.blocks->first) << std::hex << c.data.start;
            EXPECT_EQ(blocks->last, c.blocks->last) << std::hex << c.data.start;
        }
    }
    // With blockCount 0 and no table, not even address 0 has a covering block.
    PrmRecord none{};
    EXPECT_FALSE(blocksCovering(none, {0, 0}).has_value());
}

// A single byte past 0xFFF is enough for a refusal. Data outside blocks 1 and 2 (0x400 to 0xBFF)
// only warns, and only when the range was chosen rather than defaulted.
TEST(ImageChecks, ImagesOutsideTheDeviceAreRefusedAndOutsideARangeWarned)
{
    Device device;
    RangeSelection chip{};
    chip.kind = PRR_RANGE_CHIP;
    struct Case {
        const char* name;
        uint32_t start;
        uint32_t end;
        RangeSelection range;
        bool chosen;
        bool ok;
        const char* error;   // part of the error, "" for none
        const char* warning; // part of the warning, "" for none
    } cases[] = {
        {"inside, image length past the end", 0xF80, 0xFFF, chip, false, true, "", ""},
        {"wholly above", 0x1000, 0x10FF, chip, false, false,
         "001000h-0010FFh, above the device's end 000FFFh", ""},
        {"partly above", 0xF00, 0x1000, chip, false, false, "000F00h-001000h, above the device's end 000FFFh",
         ""},
        {"outside a chosen range", 0x100, 0x4FF, blocks(1, 2), true, true, "",
         "WARNING: the load file's data lies at 000100h-0004FFh; only 000400h-000BFFh"},
        {"inside a chosen range", 0x400, 0x4FF, blocks(1, 2), true, true, "", ""},
        {"a default range is no choice", 0x100, 0x4FF, blocks(1, 2), false, true, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image(c.start, c.end);
        ImageFit fit = checkImageFits(device.record, c.range, c.chosen, image.image);
        EXPECT_EQ(fit.ok, c.ok);
        // These empty() comparisons carry the no-error and no-warning cases. find with an empty
        // text succeeds on any string, so the find checks test content only where a text is
        // expected.
        EXPECT_EQ(fit.error.empty(), std::string(c.error).empty()) << fit.error;
        EXPECT_NE(fit.error.find(c.error), std::string::npos) << fit.error;
        EXPECT_EQ(fit.warning.empty(), std::string(c.warning).empty()) << fit.warning;
        EXPECT_NE(fit.warning.find(c.warning), std::string::npos) << fit.warning;
    }
}

TEST(ImageChecks, NoBlockTableMeansNoKnownDevice)
{
    // A zero-initialised record has blockCount 0, and the error then names the block table.
    PrmRecord empty{};
    Image image(0, 0xFF);
    RangeSelection chip{};
    chip.kind = PRR_RANGE_CHIP;
    ImageFit fit = checkImageFits(empty, chip, false, image.image);
    EXPECT_FALSE(fit.ok);
    EXPECT_NE(fit.error.find("block table"), std::string::npos) << fit.error;
}

TEST(ImageChecks, DeviceChecksumIsTheTwosComplementOfTheByteSum)
{
    Device device;
    Image image(0x100, 0x1FF);
    struct Case {
        RangeSelection range;
        AddressSpan span;
    } cases[] = {
        {blocks(0, 0), {0x000, 0x3FF}},
        {blocks(1, 3), {0x400, 0xFFF}}, // no file data: all 0xFF
        {blocks(0, 3), {0x000, 0xFFF}},
    };
    for (const Case& c : cases) {
        std::optional<AddressSpan> span = rangeSpan(device.record, c.range);
        ASSERT_TRUE(span.has_value());
        EXPECT_EQ(span->start, c.span.start);
        EXPECT_EQ(span->end, c.span.end);
        uint32_t sum = 0;
        for (uint32_t a = c.span.start; a <= c.span.end; ++a) {
            sum += image.bytes[a];
        }
        // Blocks 1 to 3 hold 0xC00 bytes of 0xFF, so the sum is 0xBF400 and its low half 0xF400,
        // giving 0x10000 − 0xF400 = 0x0C00. The outer mask turns a low half of 0 into 0 rather
        // than 0x10000.
        uint16_t expected = static_cast<uint16_t>((0x10000 - (sum & 0xFFFF)) & 0xFFFF);
        // For the blank case, 0x8000 × 0xFF = 0x7F8000, whose low half is 0x8000 and whose
        // complement is 0x8000 again. deviceChecksum takes no device record, so that span lies
        // above this device's 0xFFF.
        EXPECT_EQ(deviceChecksum(image.image, *span), expected) << spanText(*span);
    }
    // 32 KiB of 0xFF: the blank device's "CHECK SUM: [8000]".
    EXPECT_EQ(deviceChecksum(image.image, {0x10000, 0x17FFF}), 0x8000);
    // Block 4 is not among blocks 0 to 3, so the range has no span.
    EXPECT_FALSE(rangeSpan(device.record, blocks(2, 4)).has_value());
}

TEST(ValueLimits, TypedClockValuesMustLieInThePrmSpans)
{
    Device device;
    device.record.defaultFrequency = 8.0;
    device.record.defaultMultiplyRate = 1.0F;
    device.record.supportedCommands = 0x01;
    device.record.ranset1 = 2.0; // frequency 2 to 20 MHz
    device.record.ranset2 = 20.0;
    device.record.ranset3 = 4.0; // multiply rate 1 to 4, given high first
    device.record.ranset4 = 1.0;
    // The cases accept both ends of each span, 2 and 20 MHz as well as 1 and 4, so the limits are
    // inclusive. The errors print NaN as nan and 1e308 as 1e+308.
    constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        std::optional<double> frequency;
        std::optional<double> multiply;
        const char* error; // "" when accepted
    } cases[] = {
        {std::nullopt, std::nullopt, ""},
        {2.0, 4.0, ""},
        {20.0, 1.0, ""},
        {0.01, std::nullopt, "the frequency 0.01 MHz lies outside the allowed 2.00 to 20.00 MHz"},
        {kNan, std::nullopt, "the frequency nan MHz lies outside the allowed 2.00 to 20.00 MHz"},
        {kInf, std::nullopt, "allowed 2.00 to 20.00 MHz"},
        {std::nullopt, kNan, "the multiply rate nan lies outside the allowed 1.00 to 4.00"},
        {std::nullopt, 1e308, "the multiply rate 1e+308 lies outside the allowed 1.00 to 4.00"},
        {std::nullopt, 0.5, "allowed 1.00 to 4.00"},
    };
    for (const Case& c : cases) {
        SetupRequest request;
        request.frequency = c.frequency;
        request.multiplyRate = c.multiply;
        SetupChoice choice = chooseSetup(device.record, request);
        // ok must match exactly whether an error text is expected, and an empty expected text
        // matches any error through find.
        EXPECT_EQ(choice.ok, std::string(c.error).empty()) << choice.error;
        EXPECT_NE(choice.error.find(c.error), std::string::npos) << choice.error;
    }
}

TEST(ValueLimits, WithoutSpansTheLibraryLimitsApply)
{
    PrmRecord prm{};
    EXPECT_DOUBLE_EQ(frequencyLimits(prm).min, kFrequencyLimits.min);
    EXPECT_DOUBLE_EQ(frequencyLimits(prm).max, kFrequencyLimits.max);
    EXPECT_DOUBLE_EQ(multiplyLimits(prm).max, kMultiplyLimits.max);
    // A NaN lower bound beside a 500 MHz upper bound still leaves the library maximum in force
    // rather than 500.
    prm.ranset1 = std::numeric_limits<double>::quiet_NaN();
    prm.ranset2 = 500.0;
    EXPECT_DOUBLE_EQ(frequencyLimits(prm).max, kFrequencyLimits.max);
}

} // namespace
} // namespace torv::frontend
