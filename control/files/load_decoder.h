// Turns the text of a load file into the image and its range, one record per
// step. The reader thread takes one step per pass of its loop, so that a close
// request ends it between two records; decodeLoadText() takes all steps at
// once on a text in memory (the fuzz target drives it that way, reusing one
// image for every input).
#pragma once

#include "control/files/load_records.h"

#include <cstdint>
#include <span>
#include <string>

namespace torv::loadfile {

// What a complete read gives the handle.
struct DecodedRange {
    uint32_t rangeStart = 0;
    uint32_t rangeEnd = 0;
    uint32_t imageStart = 0;
    uint32_t imageLength = 0;
    uint16_t imageChecksum = 0;
};

class LoadDecoder {
public:
    // Starts on `text`. `image` holds kImageBufferSize bytes that read 0xFF
    // wherever no earlier text wrote (restoreImage() sees to that). The
    // processor's widest vectors are used unless narrower ones are asked for.
    void begin(std::span<const char> text, std::span<uint8_t> image, VectorWidth vectors = widestVectors());
    // Reads one record.
    [[nodiscard]] RecordOutcome step();
    // Whether the next step reads nothing past the first `available`
    // characters of the text, so that it can be taken while the rest of the
    // text is still arriving: the blanks before the next record and
    // kStepReach characters from its start have all arrived.
    [[nodiscard]] bool stepFitsIn(size_t available);
    // Reads one record from the first `available` characters, where
    // stepFitsIn(available) has found that it lies. A step that ends as
    // damaged has moved the cursor only past blanks: taken again with the
    // whole text, it reads the same record and tells why it is damaged.
    [[nodiscard]] RecordOutcome stepWithin(size_t available);
    // After the end record: the range, length and checksum; false (with the
    // reason kept) when the file held no data.
    [[nodiscard]] bool finish(DecodedRange& out);
    // Takes the remaining steps on the whole text, then finish(); false when
    // a record is damaged or the file held no data.
    [[nodiscard]] bool readToTheEnd(DecodedRange& out);
    // Sets every byte that the text wrote back to 0xFF, so that the image can
    // take the next text.
    void restoreImage();

    // Why the read failed: the line to blame (0 for none) and the reason,
    // "line <n>: ...".
    [[nodiscard]] uint32_t failLine() const { return scan_.failLine; }
    [[nodiscard]] const std::string& failText() const { return scan_.failText; }

private:
    std::span<const char> text_;
    std::span<uint8_t> image_;
    RecordScan scan_;
    // How far the text from the cursor on is known to be blanks, so that
    // stepFitsIn() looks at each blank once however often it is asked.
    size_t blanksTo_ = 0;
};

// Sets all kImageBufferSize bytes of a new image to 0xFF.
void fillBlank(std::span<uint8_t> image);

// Reads the whole text, as the reader thread does one step at a time: true
// with `out` set when the image is complete, false when the file is damaged.
[[nodiscard]] bool decodeLoadText(LoadDecoder& decoder, std::span<const char> text, std::span<uint8_t> image,
                                  DecodedRange& out, VectorWidth vectors = widestVectors());

} // namespace torv::loadfile
