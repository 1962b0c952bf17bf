/*
 * Checks pieces of a load image and writes them out as Intel HEX text. checkedSegments drops empty
 * pieces, sorts the rest by address, and rejects any piece that ends past PRR_IMAGE_SIZE or
 * overlaps the one before it. binarySegments sends one whole file through the same check.
 * intelHexText emits data records of at most 16 bytes, an extended linear address record whenever
 * the upper 16 address bits change, and a final end record.
 */
#include "frontend/image_segments.h"

#include "control/torvctl.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace torv::frontend {

namespace {

std::string hexAddress(uint64_t address)
{
    char text[24];
    // Six or more hex digits followed by 'h', for example 0x1F00 gives "001F00h"; the 24-byte
    // buffer holds 16 digits, the 'h' and the terminator.
    std::snprintf(text, sizeof text, "%06llXh", static_cast<unsigned long long>(address));
    return text;
}

// One Intel HEX record: ':', count, offset, type, data, checksum, end of line.
void appendRecord(std::string& text, uint8_t type, uint16_t offset, std::span<const uint8_t> data)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    uint8_t sum = 0;
    auto putByte = [&](uint8_t byte) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
        sum = static_cast<uint8_t>(sum + byte);
    };
    text += ':';
    // Callers here pass at most 16 data bytes, so the count fits in one byte.
    putByte(static_cast<uint8_t>(data.size()));
    putByte(static_cast<uint8_t>(offset >> 8));
    putByte(static_cast<uint8_t>(offset & 0xFF));
    putByte(type);
    for (uint8_t byte : data) {
        putByte(byte);
    }
    // Two's complement of the running sum, so all record bytes add to zero mod 256. A sum of 0x37
    // gives 0xC9, and a sum of 0 gives 0x100, which the cast turns into 0.
    putByte(static_cast<uint8_t>(0x100 - sum));
    text += '\n';
}

} // namespace

SegmentRead checkedSegments(std::vector<ImageSegment> segments, std::string_view noData)
{
    SegmentRead read;
    // Empty pieces go first, so input made only of empty pieces still gets the noData error.
    std::erase_if(segments, [](const ImageSegment& s) { return s.bytes.empty(); });
    if (segments.empty()) {
        read.error = noData;
        return read;
    }
    // Stable, so pieces with the same address keep their input order and end up next to each other
    // for the overlap check.
    std::stable_sort(segments.begin(), segments.end(),
                     [](const ImageSegment& a, const ImageSegment& b) { return a.address < b.address; });
    uint64_t previousEnd = 0; // one past the last byte so far
    for (const ImageSegment& segment : segments) {
        // Summed in 64 bits, so a piece near the top of the 32-bit range cannot wrap around and
        // slip past the bound check.
        uint64_t end = uint64_t{segment.address} + segment.bytes.size();
        if (end > PRR_IMAGE_SIZE) {
            read.error = "data at " + hexAddress(segment.address) + "-" + hexAddress(end - 1) +
                         " lies beyond the load image's end " + hexAddress(PRR_IMAGE_SIZE - 1);
            return read;
        }
        // Sorting means any overlap shows up against the previous end. For [0x100,0x110) followed
        // by 0x10F, this fails, while a piece starting at 0x110 is accepted.
        if (segment.address < previousEnd) {
            read.error = "two pieces of data overlap at " + hexAddress(segment.address);
            return read;
        }
        previousEnd = end;
    }
    read.segments = std::move(segments);
    return read;
}

SegmentRead binarySegments(std::span<const uint8_t> file, uint32_t offset)
{
    std::vector<ImageSegment> segments;
    if (!file.empty()) {
        // An empty file adds no piece, so the check reports "an empty file".
        segments.push_back({offset, {file.begin(), file.end()}});
    }
    return checkedSegments(std::move(segments), "an empty file");
}

std::string intelHexText(std::span<const ImageSegment> segments)
{
    constexpr size_t kRecordBytes = 16;
    std::string text;
    // Starts at 0 because Intel HEX readers assume a zero base, so addresses below 0x10000 need no
    // type-4 record.
    uint32_t upper = 0; // the upper 16 address bits the reader has been given
    for (const ImageSegment& segment : segments) {
        size_t done = 0;
        while (done < segment.bytes.size()) {
            uint32_t address = segment.address + static_cast<uint32_t>(done);
            if ((address >> 16) != upper) {
                upper = address >> 16;
                // The type-4 record carries the upper bits big-endian. Address 0x012345 gives the
                // bytes 00 01.
                const std::array<uint8_t, 2> base{static_cast<uint8_t>(upper >> 8),
                                                  static_cast<uint8_t>(upper)};
                appendRecord(text, 4, 0, base);
            }
            // A record never crosses a 64 KiB boundary.
            size_t room = 0x10000 - (address & 0xFFFF);
            // Caps a record at 16 bytes, the piece's remaining bytes, or the room left before the
            // next 64 KiB boundary. At 0xFFF8 with 100 bytes left, room is 8, so 8 bytes go here
            // and the next pass at 0x10000 writes a type-4 record first.
            size_t count = std::min({kRecordBytes, segment.bytes.size() - done, room});
            appendRecord(text, 0, static_cast<uint16_t>(address & 0xFFFF),
                         std::span<const uint8_t>(segment.bytes).subspan(done, count));
            done += count;
        }
    }
    // A type-1 end record with no data, written as ":00000001FF".
    appendRecord(text, 1, 0, {});
    return text;
}

} // namespace torv::frontend
