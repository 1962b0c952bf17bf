// Load images that are not Intel HEX or S-record text: the pieces of data
// they hold, each at its address, and the Intel HEX text that gives the same
// image to the library's load-file reader.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torv::frontend {

struct ImageSegment {
    uint32_t address = 0;
    std::vector<uint8_t> bytes;
};

struct SegmentRead {
    std::vector<ImageSegment> segments; // in address order, none empty, none overlapping
    std::string error;                  // why the file gives no image; empty when it does
};

// A raw binary: the whole file at `offset`. An empty file, or one whose
// end lies beyond the library's 2 MiB image, gives an error.
[[nodiscard]] SegmentRead binarySegments(std::span<const uint8_t> file, uint32_t offset);

// An ELF executable (32 or 64 bit, either byte order): the file bytes of its
// loadable (PT_LOAD) segments at their physical addresses. Nothing in the
// file is trusted: headers or segments that reach past the file, addresses
// beyond the 2 MiB image and overlapping segments give an error.
[[nodiscard]] SegmentRead elfSegments(std::span<const uint8_t> file);

// Intel HEX text of the segments: 16-byte data records, an extended linear
// address record wherever the upper 16 address bits change, the end record.
// Sorts the segments by address, drops empty ones and gives an error for
// overlapping ones, for any that ends beyond the 2 MiB image, and `noData`
// when none is left.
[[nodiscard]] SegmentRead checkedSegments(std::vector<ImageSegment> segments, std::string_view noData);

[[nodiscard]] std::string intelHexText(std::span<const ImageSegment> segments);

} // namespace torv::frontend
