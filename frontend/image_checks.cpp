/*
 * Turns a PRM file's block table into address spans and tests a load image against them. rangeSpan
 * maps block numbers to addresses and blocksCovering maps addresses back to blocks. deviceSpan is
 * rangeSpan over a chip range. checkImageFits uses these spans to refuse an image outside the
 * device and to warn about data outside the chosen range, and deviceChecksum sums the image over a
 * span.
 */
#include "frontend/image_checks.h"

#include <cstdio>

namespace torv::frontend {

namespace {

bool contains(AddressSpan outer, AddressSpan inner)
{
    // Both spans are inclusive, so an inner span equal to the outer one is contained.
    return inner.start >= outer.start && inner.end <= outer.end;
}

} // namespace

std::optional<AddressSpan> rangeSpan(const PrmRecord& prm, const RangeSelection& range)
{
    // This guard also keeps count - 1 below from wrapping when the table is empty.
    if (prm.blockCount <= 0 || prm.blockTable == nullptr) {
        return std::nullopt;
    }
    uint32_t count = static_cast<uint32_t>(prm.blockCount);
    uint32_t first = range.kind == PRR_RANGE_CHIP ? 0 : range.startBlock;
    uint32_t last = range.kind == PRR_RANGE_CHIP ? count - 1 : range.endBlock;
    // With a count of 4, a block range of 2 to 1 or one ending at block 4 gives nullopt; a chip
    // range always selects blocks 0 to 3.
    if (first > last || last >= count) {
        return std::nullopt;
    }
    AddressSpan span{prm.blockTable[first].start, prm.blockTable[last].end};
    // Catches a block table whose last selected block ends below where the first one starts.
    if (span.end < span.start) {
        return std::nullopt;
    }
    return span;
}

std::optional<BlockSpan> blocksCovering(const PrmRecord& prm, AddressSpan data)
{
    if (prm.blockCount <= 0 || prm.blockTable == nullptr || data.end < data.start) {
        return std::nullopt;
    }
    // Linear scan that returns the first block whose inclusive bounds hold the address; an address
    // in a gap between blocks finds none.
    auto holding = [&prm](uint32_t address) -> std::optional<uint32_t> {
        for (uint32_t i = 0; i < static_cast<uint32_t>(prm.blockCount); ++i) {
            if (address >= prm.blockTable[i].start && address <= prm.blockTable[i].end) {
                return i;
            }
        }
        return std::nullopt;
    };
    std::optional<uint32_t> first = holding(data.start);
    std::optional<uint32_t> last = holding(data.end);
    // With blocks 0 at 0h-FFh and 1 at 100h-1FFh, data at 80h-120h gives blocks 0 to 1.
    if (!first || !last || *first > *last) {
        return std::nullopt;
    }
    return BlockSpan{*first, *last};
}

std::optional<AddressSpan> deviceSpan(const PrmRecord& prm)
{
    RangeSelection chip{};
    chip.kind = PRR_RANGE_CHIP;
    return rangeSpan(prm, chip);
}

AddressSpan imageSpan(const LoadImage& image)
{
    return {image.rangeStart, image.rangeEnd};
}

std::string spanText(AddressSpan span)
{
    char text[40];
    std::snprintf(text, sizeof text, "%06Xh-%06Xh", span.start, span.end);
    return text;
}

ImageFit checkImageFits(const PrmRecord& prm, const RangeSelection& range, bool rangeChosen,
                        const LoadImage& image)
{
    ImageFit fit;
    AddressSpan data = imageSpan(image);
    std::optional<AddressSpan> device = deviceSpan(prm);
    if (!device) {
        fit.ok = false;
        fit.error = "the PRM file has no usable block table, so the device's addresses are unknown";
        return fit;
    }
    if (!contains(*device, data)) {
        fit.ok = false;
        char edge[48];
        // Reaching here means the data sticks out at one end: past the device's end, or otherwise
        // below its start.
        if (data.end > device->end) {
            std::snprintf(edge, sizeof edge, "above the device's end %06Xh", device->end);
        } else {
            std::snprintf(edge, sizeof edge, "below the device's start %06Xh", device->start);
        }
        fit.error = "the load file's data lies at " + spanText(data) + ", " + edge + " (device " +
                    spanText(*device) + "); check the linker script or the PRM file";
        return fit;
    }
    std::optional<AddressSpan> chosen = rangeSpan(prm, range);
    // No warning is given when the chosen range has no valid span, or when the user did not choose
    // a range.
    if (rangeChosen && chosen && !contains(*chosen, data)) {
        fit.warning = "WARNING: the load file's data lies at " + spanText(data) + "; only " +
                      spanText(*chosen) + " (the chosen range) is written, the rest is left out";
    }
    return fit;
}

uint16_t deviceChecksum(const LoadImage& image, AddressSpan span)
{
    uint32_t sum = 0;
    // A 64-bit counter, so a span ending at 0xFFFFFFFF still ends the loop instead of wrapping.
    for (uint64_t address = span.start; address <= span.end; ++address) {
        bool present = image.imageData != nullptr && address < PRR_IMAGE_SIZE;
        sum += present ? image.imageData[address] : 0xFFu;
    }
    // Two 0xFF bytes sum to 0x1FE, giving 0xFE02; a low sum of zero gives 0x10000, which the cast
    // turns into 0.
    return static_cast<uint16_t>(0x10000u - (sum & 0xFFFFu));
}

} // namespace torv::frontend
