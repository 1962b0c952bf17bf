// Checks of a load image against the device and the chosen range, made
// before a run connects, and the checksum the device would report over the
// same range.
#pragma once

#include "control/torvctl.h"

#include <cstdint>
#include <optional>
#include <string>

namespace torv::frontend {

// An inclusive address span.
struct AddressSpan {
    uint32_t start = 0;
    uint32_t end = 0;
};

// The addresses a range covers: the first selected block's start to the
// last one's end (the whole block table for a chip range); nullopt when the
// PRM file has no block table or the blocks lie outside it.
[[nodiscard]] std::optional<AddressSpan> rangeSpan(const PrmRecord& prm, const RangeSelection& range);

// The first and last block numbers of a block range.
struct BlockSpan {
    uint32_t first = 0;
    uint32_t last = 0;
};

// The blocks that `data` touches: from the block holding its first address
// to the one holding its last (the blocks between are part of the span);
// nullopt when the PRM file has no block table or no block holds either end.
[[nodiscard]] std::optional<BlockSpan> blocksCovering(const PrmRecord& prm, AddressSpan data);

// The whole device: the block table from its first block to its last.
[[nodiscard]] std::optional<AddressSpan> deviceSpan(const PrmRecord& prm);

// The addresses the file's data records cover (a read image only).
[[nodiscard]] AddressSpan imageSpan(const LoadImage& image);

struct ImageFit {
    bool ok = true;      // false: the image must not be written to this device
    std::string error;   // why, naming the device's end and the file's range
    std::string warning; // data outside a range the user chose (the run goes on)
};

// An image with data above the device's end (or below its start) is refused;
// data outside a range the user chose is a warning only.
[[nodiscard]] ImageFit checkImageFits(const PrmRecord& prm, const RangeSelection& range, bool rangeChosen,
                                      const LoadImage& image);

// The checksum the device reports over `span` for this image: 0x10000 minus
// the 16-bit sum of the bytes, 0xFF where the file has none.
[[nodiscard]] uint16_t deviceChecksum(const LoadImage& image, AddressSpan span);

// "000100h-0003FFh"
[[nodiscard]] std::string spanText(AddressSpan span);

} // namespace torv::frontend
