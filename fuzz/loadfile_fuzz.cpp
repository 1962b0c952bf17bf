// Fuzzes the load-file decoding from memory: the same decoder that the reader
// thread steps through, run to the end on each input, with one image kept for
// the whole run (no file, no thread, no new image per input). A complete image
// must keep the rules of its range, length and checksum and stay inside the
// image; a damaged one must say which line and why; and every input must
// leave the image all 0xFF again once restored. Each input is read twice, with
// the processor's widest vectors and with SSE2, and both readings must agree
// on everything.
#include "control/files/load_decoder.h"
#include "control/files/page_buffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

namespace {

using namespace torv::loadfile;

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// An image and its decoder, reused by every input.
struct Reading {
    PageBuffer buffer{kImageBufferSize};
    LoadDecoder decoder;

    Reading()
    {
        check(buffer.data() != nullptr);
        fillBlank(image());
    }

    std::span<uint8_t> image() { return {buffer.data(), kImageBufferSize}; }
};

struct Bench {
    Reading wide;   // the processor's widest vectors, as the reader thread reads
    Reading narrow; // SSE2
    uint64_t inputs = 0;
};

// The checks walk up to 2 MiB per input: they are kept out of the coverage
// instrumentation, which would otherwise trace every comparison of the walk.
#define TORV_NO_COVERAGE __attribute__((no_sanitize("coverage")))

TORV_NO_COVERAGE void checkComplete(const DecodedRange& range, std::span<const uint8_t> bytes)
{
    const uint32_t start = range.rangeStart;
    const uint32_t end = range.rangeEnd;
    check(start <= end && end < PRR_IMAGE_SIZE);
    check(range.imageStart == (start & ~0xFu));
    check(range.imageLength % 0x100 == 0 && range.imageLength > 0);
    check(range.imageStart + range.imageLength > end);
    check(range.imageStart + range.imageLength <= end + 0x100);

    uint32_t sum = 0;
    for (uint32_t a = start; a <= end; ++a) {
        sum += bytes[a];
    }
    check(range.imageChecksum == static_cast<uint16_t>(0u - sum));
    // A sequence may fetch every byte from imageStart for imageLength bytes;
    // those outside the range were never written.
    for (uint32_t a = range.imageStart; a < range.imageStart + range.imageLength; ++a) {
        check((a >= start && a <= end) || bytes[a] == 0xFF);
    }
}

void checkDamaged(const LoadDecoder& decoder)
{
    const std::string prefix = "line " + std::to_string(decoder.failLine()) + ": ";
    check(decoder.failLine() >= 1);
    check(decoder.failText().size() > prefix.size() &&
          decoder.failText().compare(0, prefix.size(), prefix) == 0);
}

TORV_NO_COVERAGE bool allBlank(std::span<const uint8_t> bytes)
{
    for (uint8_t b : bytes) {
        if (b != 0xFF) {
            return false;
        }
    }
    return true;
}

TORV_NO_COVERAGE bool sameBytes(std::span<const uint8_t> a, std::span<const uint8_t> b,
                                const DecodedRange& range)
{
    const size_t length = range.rangeEnd - range.rangeStart + 1;
    return std::memcmp(a.data() + range.rangeStart, b.data() + range.rangeStart, length) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Bench bench;
    const std::span<const char> text(reinterpret_cast<const char*>(data), size);
    DecodedRange range;
    DecodedRange narrowRange;
    const bool complete = decodeLoadText(bench.wide.decoder, text, bench.wide.image(), range);
    const bool narrowComplete =
        decodeLoadText(bench.narrow.decoder, text, bench.narrow.image(), narrowRange, VectorWidth::Narrow);
    check(complete == narrowComplete);
    if (complete) {
        checkComplete(range, bench.wide.image());
        check(range.rangeStart == narrowRange.rangeStart && range.rangeEnd == narrowRange.rangeEnd &&
              range.imageChecksum == narrowRange.imageChecksum);
        check(sameBytes(bench.wide.image(), bench.narrow.image(), range));
    } else {
        checkDamaged(bench.wide.decoder);
        check(bench.wide.decoder.failLine() == bench.narrow.decoder.failLine() &&
              bench.wide.decoder.failText() == bench.narrow.decoder.failText());
    }
    bench.wide.decoder.restoreImage();
    bench.narrow.decoder.restoreImage();
    // Now and then the whole image, padding included, must read 0xFF again.
    if (++bench.inputs % 4096 == 0) {
        check(allBlank(bench.wide.image()) && allBlank(bench.narrow.image()));
    }
    return 0;
}
