// Reads the records of a load file, Intel HEX and S-record mixed freely, one
// record per call, into the 2 MiB image. Each record is recognised by its
// first character (":" or "S"). Every record is checked before it changes
// anything: its hex digits, that its byte count matches its line, and its
// checksum. A record that fails a check, and everything that could move a read
// past the text or a write past the image, ends the read as damaged, with the
// line and the reason kept in the scan.
#pragma once

#include "control/torvctl.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace torv::loadfile {

inline constexpr uint32_t kImageSize = PRR_IMAGE_SIZE;
// 0xFF bytes kept after the last address: imageStart + imageLength may reach
// up to 255 bytes past 0x1FFFFF, and a reader of that many bytes from
// imageStart must stay inside the buffer.
inline constexpr uint32_t kImagePadding = 0x100;
inline constexpr uint32_t kImageBufferSize = kImageSize + kImagePadding;

// Usual Intel HEX records (one per line, nothing out of the ordinary) are read
// in runs of up to this many per call: a run takes well under a millisecond,
// so that the reader still sees a close request between two calls at once.
inline constexpr uint32_t kRunRecords = 64;
// The most characters one record is read over, from its first character on:
// the longest record (an Intel HEX record of 255 bytes, whose data is decoded
// in groups of 32 digits), the character after it and a CR LF, rounded up.
inline constexpr size_t kRecordReach = 528;
// The most characters one call of readRecord() reads past the line ends and
// blanks before its record: a whole run of records.
inline constexpr size_t kStepReach = kRunRecords * kRecordReach;

enum class RecordOutcome {
    Next,    // a record (or a run) was read; the cursor stands after it
    End,     // an end record (Intel type 1, S7, S8 or S9) was read
    Damaged, // no record can be read here: the file is not a good load file
};

// The vector instructions the swift reading of the most usual records uses:
// SSE2, which every x86-64 processor has, or AVX2 where the processor has it.
// Both read the same records the same way.
enum class VectorWidth : uint8_t {
    Narrow, // SSE2 (or none, off x86-64)
    Wide,   // AVX2
};

// The widest the processor running this has.
[[nodiscard]] VectorWidth widestVectors();

// The state carried from record to record.
struct RecordScan {
    size_t cursor = 0; // offset of the next record in the text
    uint32_t line = 1; // line of the cursor, counted from 1
    uint32_t base = 0; // from the latest extended address record
    uint32_t lowest = 0xFFFFFFFF;
    uint32_t highest = 0;
    bool hasData = false; // a data record wrote at least one byte
    // Every image byte written, damaged records included (writtenLow above
    // writtenHigh: none).
    uint32_t writtenLow = 0xFFFFFFFF;
    uint32_t writtenHigh = 0;
    // Why the read ended as damaged: the line of the record to blame and a
    // text that begins with "line <n>: ".
    uint32_t failLine = 0;
    std::string failText;
    VectorWidth vectors = VectorWidth::Narrow;
};

// Skips line ends and blanks, then reads one record at scan.cursor (or a run of
// usual Intel HEX records, see kRunRecords). Data goes
// to `image` (at least kImageSize bytes; nothing at or past kImageSize is
// written). A damaged data record may have written its bytes (the image is
// then of no use, but writtenLow..writtenHigh covers them).
[[nodiscard]] RecordOutcome readRecord(std::span<const char> text, std::span<uint8_t> image,
                                       RecordScan& scan);

} // namespace torv::loadfile
