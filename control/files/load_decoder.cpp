#include "control/files/load_decoder.h"

#include "control/files/load_text_chars.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace torv::loadfile {
namespace {

// The sum of the bytes, eight at a time: each 64-bit word is split into four
// 16-bit lanes of byte pairs, which 128 words cannot overflow; with SSE2,
// sixteen at a time (a 2 MiB image is summed in a fraction of a millisecond,
// instrumented builds included).
uint32_t byteSum(std::span<const uint8_t> bytes)
{
    constexpr uint64_t kLowBytes = 0x00FF00FF00FF00FFull;
    constexpr size_t kWordsPerRound = 128;
    uint32_t sum = 0;
    size_t i = 0;
#if defined(__SSE2__)
    __m128i sums = _mm_setzero_si128(); // two 64-bit sums
    for (; bytes.size() - i >= 16; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
        sums = _mm_add_epi64(sums, _mm_sad_epu8(chunk, _mm_setzero_si128()));
    }
    sum += static_cast<uint32_t>(_mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
#endif
    while (bytes.size() - i >= 8) {
        const size_t words = std::min(kWordsPerRound, (bytes.size() - i) / 8);
        uint64_t lanes = 0;
        for (size_t w = 0; w < words; ++w, i += 8) {
            uint64_t word = 0;
            std::memcpy(&word, bytes.data() + i, sizeof word);
            lanes += (word & kLowBytes) + ((word >> 8) & kLowBytes);
        }
        for (int lane = 0; lane < 4; ++lane) {
            sum += static_cast<uint32_t>((lanes >> (16 * lane)) & 0xFFFF);
        }
    }
    for (; i < bytes.size(); ++i) {
        sum += bytes[i];
    }
    return sum;
}

} // namespace

void LoadDecoder::begin(std::span<const char> text, std::span<uint8_t> image, VectorWidth vectors)
{
    text_ = text;
    image_ = image;
    scan_ = RecordScan{};
    scan_.vectors = vectors;
    blanksTo_ = 0;
}

RecordOutcome LoadDecoder::step()
{
    return readRecord(text_, image_.first(kImageSize), scan_);
}

bool LoadDecoder::stepFitsIn(size_t available)
{
    if (available >= text_.size()) {
        return true;
    }
    // The cursor moves only forward, and only over what was read: what lay
    // between it and blanksTo_ is still blanks.
    size_t next = std::max(scan_.cursor, blanksTo_);
    while (next < available && isSeparator(text_[next])) {
        ++next;
    }
    blanksTo_ = next;
    return next < available && available - next > kStepReach;
}

RecordOutcome LoadDecoder::stepWithin(size_t available)
{
    return readRecord(text_.first(std::min(available, text_.size())), image_.first(kImageSize), scan_);
}

bool LoadDecoder::finish(DecodedRange& out)
{
    if (!scan_.hasData) { // an end record with no data before it
        scan_.failLine = scan_.line;
        scan_.failText = "line " + std::to_string(scan_.line) + ": the end record comes before any data";
        return false;
    }
    out.rangeStart = scan_.lowest;
    out.rangeEnd = scan_.highest;
    out.imageStart = scan_.lowest & ~uint32_t{0xF};
    out.imageLength = ((out.rangeEnd - out.imageStart + 0x100) >> 8) << 8;
    const uint32_t sum = byteSum(image_.subspan(out.rangeStart, out.rangeEnd - out.rangeStart + 1));
    out.imageChecksum = static_cast<uint16_t>(0u - sum);
    return true;
}

void LoadDecoder::restoreImage()
{
    if (scan_.writtenLow <= scan_.writtenHigh) {
        std::fill(image_.begin() + scan_.writtenLow, image_.begin() + scan_.writtenHigh + 1, uint8_t{0xFF});
    }
    scan_.writtenLow = 0xFFFFFFFF;
    scan_.writtenHigh = 0;
}

void fillBlank(std::span<uint8_t> image)
{
    std::fill(image.begin(), image.end(), uint8_t{0xFF});
}

bool LoadDecoder::readToTheEnd(DecodedRange& out)
{
    for (;;) {
        switch (step()) {
        case RecordOutcome::Next:
            continue;
        case RecordOutcome::Damaged:
            return false;
        case RecordOutcome::End:
            return finish(out);
        }
    }
}

bool decodeLoadText(LoadDecoder& decoder, std::span<const char> text, std::span<uint8_t> image,
                    DecodedRange& out, VectorWidth vectors)
{
    decoder.begin(text, image, vectors);
    return decoder.readToTheEnd(out);
}

} // namespace torv::loadfile
