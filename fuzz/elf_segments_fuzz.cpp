// Fuzzes the ELF reader of load files: any bytes as an ELF file. What it
// gives must be sound (segments sorted, inside the 2 MiB image, none empty
// or overlapping, each byte taken from the file), or an error and nothing;
// the Intel HEX text of the segments must end with the end record.
#include "frontend/image_segments.h"

#include "control/torvctl.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

namespace {

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// Every segment's bytes occur in the file (the reader copies, never invents).
bool bytesFromFile(std::span<const uint8_t> file, const torv::frontend::ImageSegment& segment)
{
    std::string_view haystack(reinterpret_cast<const char*>(file.data()), file.size());
    std::string_view needle(reinterpret_cast<const char*>(segment.bytes.data()), segment.bytes.size());
    return haystack.find(needle) != std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> file(data, size);
    torv::frontend::SegmentRead read = torv::frontend::elfSegments(file);
    if (!read.error.empty()) {
        check(read.segments.empty());
        return 0;
    }
    check(!read.segments.empty());
    uint64_t previousEnd = 0;
    for (const torv::frontend::ImageSegment& segment : read.segments) {
        check(!segment.bytes.empty());
        check(segment.address >= previousEnd);
        previousEnd = uint64_t{segment.address} + segment.bytes.size();
        check(previousEnd <= PRR_IMAGE_SIZE);
        check(bytesFromFile(file, segment));
    }
    std::string text = torv::frontend::intelHexText(read.segments);
    check(text.size() >= 12 && text.compare(text.size() - 12, 12, ":00000001FF\n") == 0);
    return 0;
}
