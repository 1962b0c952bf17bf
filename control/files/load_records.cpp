#include "control/files/load_records.h"

#include "control/files/load_record_faults.h"
#include "control/files/load_text_chars.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <vector>

namespace torv::loadfile {
namespace {

RecordOutcome damaged(RecordScan& scan, const std::string& reason)
{
    scan.failLine = scan.line;
    scan.failText = formatText("line %u: ", scan.line) + (reason.empty() ? "the record is damaged" : reason);
    return RecordOutcome::Damaged;
}

// Widens the range by `count` (at least one) data bytes at `address`.
void noteData(RecordScan& scan, uint32_t address, uint32_t count)
{
    scan.lowest = std::min(scan.lowest, address);
    scan.highest = std::max(scan.highest, address + count - 1);
    scan.hasData = true;
}

// Copies `count` bytes to the image at `address` (unless they were decoded
// there already) and widens the range. A record without data bytes changes
// nothing; one that starts or ends past the image is damaged.
RecordOutcome storeData(std::span<uint8_t> image, RecordScan& scan, uint32_t address, const uint8_t* bytes,
                        uint32_t count)
{
    if (count == 0) {
        return RecordOutcome::Next;
    }
    if (address >= kImageSize || count > kImageSize - address) {
        return damaged(scan, formatText("data at 0x%06X-0x%06llX lies outside the 2 MiB image", address,
                                        static_cast<unsigned long long>(address) + count - 1));
    }
    noteData(scan, address, count);
    scan.writtenLow = std::min(scan.writtenLow, address);
    scan.writtenHigh = std::max(scan.writtenHigh, address + count - 1);
    if (bytes != image.data() + address) {
        std::copy_n(bytes, count, image.data() + address);
    }
    return RecordOutcome::Next;
}

// Where the data bytes of a record at `address` are decoded: straight into the
// image when they fit (the written extent is kept, so that the image can be
// restored even when the record then proves damaged), else aside.
uint8_t* dataDestination(std::span<uint8_t> image, RecordScan& scan, uint32_t address, uint32_t count,
                         uint8_t* aside)
{
    if (count == 0 || address >= kImageSize || count > kImageSize - address) {
        return aside;
    }
    scan.writtenLow = std::min(scan.writtenLow, address);
    scan.writtenHigh = std::max(scan.writtenHigh, address + count - 1);
    return image.data() + address;
}

// The bytes of one record after its header, decoded and summed.
struct Payload {
    std::array<uint8_t, 256> bytes;
    uint32_t sum = 0;
    uint32_t bad = 0;
};

// Decodes `count` bytes written as hex digits at `digits` to `out`.
void decodeBytes(const char* digits, uint32_t count, uint8_t* out, Payload& payload)
{
    uint32_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= count; i += 16) {
        if (!decode16(digits + 2 * i, out + i, payload.sum)) {
            payload.bad |= kNotHex;
            return;
        }
    }
#endif
    for (; i < count; ++i) {
        const uint32_t value = hexByte(digits + 2 * i, payload.bad);
        out[i] = static_cast<uint8_t>(value);
        payload.sum += value;
    }
}

RecordOutcome checksumFault(RecordScan& scan, uint32_t written, uint32_t expected)
{
    return damaged(
        scan, formatText("record checksum is 0x%02X, the record's bytes give 0x%02X", written, expected));
}

#if defined(__SSE2__)
// Where the swift reading decodes a record's data bytes: for a data record
// that fits, straight into the image (the written extent is kept first, so
// that the image can be restored even when the record then proves damaged);
// for other records, aside; null for a data record that does not fit (the
// careful reading then reports it).
uint8_t* swiftDestination(std::span<uint8_t> image, RecordScan& scan, uint32_t type, uint32_t address,
                          uint32_t count, uint8_t* aside)
{
    if (type != 0) {
        return aside;
    }
    if (count == 0 || address >= kImageSize || count > kImageSize - address) {
        return nullptr;
    }
    return dataDestination(image, scan, address, count, aside);
}

// Decodes `count` data bytes, 16 at a time, from the digits at `digits` to
// `out`, checking every digit and summing the bytes. Reads up to the end of
// the last group of 32 characters.
bool decodeSwiftData(const char* digits, uint32_t count, uint8_t* out, uint32_t& sum)
{
    uint32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        if (!decode16(digits + 2 * i, out + i, sum)) {
            return false;
        }
    }
    return i == count || decodeTail(digits + 2 * i, count - i, out + i, sum);
}

// The most usual record of all, 16 data bytes of type 0, from three groups of
// 16 characters: the header and the first data digits, the middle of the
// data, the last data digits with the checksum. Every digit, the checksum, the
// record's end and its place in the image are checked before its bytes are
// stored. Needs the text to go on for 48 characters after the ':'. Gives the
// record's length, or 0 when it is anything else: the reading below then
// takes it.
size_t readIntelData16(std::span<const char> text, std::span<uint8_t> image, RecordScan& scan, size_t cursor)
{
    constexpr size_t kLength = 1 + 8 + 32 + 2;
    constexpr size_t kReads = 1 + 48;
    if (text.size() - cursor < kReads || !endsRecord(text, cursor + kLength)) {
        return 0;
    }
    const char* digits = text.data() + cursor + 1;
    uint32_t firstBad = 0;
    uint32_t middleBad = 0;
    uint32_t lastBad = 0;
    const __m128i first = sseNibbles(_mm_loadu_si128(reinterpret_cast<const __m128i*>(digits)), firstBad);
    const __m128i middle =
        sseNibbles(_mm_loadu_si128(reinterpret_cast<const __m128i*>(digits + 16)), middleBad);
    const __m128i last = sseNibbles(_mm_loadu_si128(reinterpret_cast<const __m128i*>(digits + 32)), lastBad);
    constexpr uint32_t kLastDigits = 0x3FF; // 8 data digits and the checksum's 2
    if ((firstBad | middleBad | (lastBad & kLastDigits)) != 0) {
        return 0;
    }
    // Header (count, offset, type) and data bytes 0 to 11; data bytes 12 to 15
    // and the checksum.
    const __m128i headerAndData = _mm_packus_epi16(sseJoinPairs(first), sseJoinPairs(middle));
    const __m128i lastBytes = _mm_and_si128(_mm_packus_epi16(sseJoinPairs(last), _mm_setzero_si128()),
                                            _mm_set_epi32(0, 0, 0xFF, -1));
    const auto header = static_cast<uint32_t>(_mm_cvtsi128_si32(headerAndData));
    if ((header & 0xFF) != 16 || header >> 24 != 0) {
        return 0;
    }
    if (((sseByteSum(headerAndData) + sseByteSum(lastBytes)) & 0xFF) != 0) {
        return 0;
    }
    const uint32_t offset = (header >> 8 & 0xFF) << 8 | (header >> 16 & 0xFF);
    const uint32_t address = scan.base + offset;
    if (address >= kImageSize || 16 > kImageSize - address) {
        return 0;
    }
    const __m128i data = _mm_or_si128(_mm_srli_si128(headerAndData, 4), _mm_slli_si128(lastBytes, 12));
    scan.writtenLow = std::min(scan.writtenLow, address);
    scan.writtenHigh = std::max(scan.writtenHigh, address + 15);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(image.data() + address), data);
    noteData(scan, address, 16);
    return kLength;
}

// Where a run of records stands.
struct RunPlace {
    size_t cursor;
    uint32_t line;
    uint32_t taken; // records read so far in this run
};

// Reads, with AVX2, the most usual records one after another as
// readIntelData16() reads one: 16 data bytes of type 0, each on a line of its
// own that ends with LF or CR LF. The header and 24 data digits come from one
// group of 32 characters, the rest from one of 16; each pair of digits is
// joined by one multiply-add. Every check is made before a record's bytes are
// stored. Stops before the first record that is anything else, or after
// kRunRecords in all; the reading below takes it from there.
__attribute__((target("avx2"))) void readIntelData16RunWide(std::span<const char> text,
                                                            std::span<uint8_t> image, RecordScan& scan,
                                                            RunPlace& place)
{
    constexpr size_t kLength = 1 + 8 + 32 + 2;
    constexpr size_t kReads = 1 + 32 + 16;  // both groups of digits, past the CR LF
    constexpr uint32_t kLastDigits = 0x3FF; // 8 data digits and the checksum's 2
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lower = _mm256_set1_epi8(0x20);
    const __m256i zeroChar = _mm256_set1_epi8('0');
    const __m256i aChar = _mm256_set1_epi8('a');
    const __m256i nine = _mm256_set1_epi8(9);
    const __m256i five = _mm256_set1_epi8(5);
    const __m256i ten = _mm256_set1_epi8(10);
    const __m256i joinPairs = _mm256_set1_epi16(0x0110); // high nibble x 16 + low nibble
    const __m128i fiveBytes = _mm_set_epi32(0, 0, 0xFF, -1);
    uint32_t lowest = scan.lowest;
    uint32_t highest = scan.highest;
    uint32_t writtenLow = scan.writtenLow;
    uint32_t writtenHigh = scan.writtenHigh;
    while (place.taken < kRunRecords && text.size() - place.cursor >= kReads && text[place.cursor] == ':') {
        const char* record = text.data() + place.cursor;
        size_t lineEnd = 0;
        if (record[kLength] == '\n') {
            lineEnd = 1;
        } else if (record[kLength] == '\r' && record[kLength + 1] == '\n') {
            lineEnd = 2;
        } else {
            break;
        }
        // Each character's value as a hex digit (the smaller of the two
        // readings is the right one for every hex digit), and whether it is
        // one: the header and data digits 0 to 23, then data digits 24 to 31
        // and the checksum's (the rest of `tail` is not looked at).
        const __m256i head = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(record + 1));
        const __m256i tail =
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(record + 33)));
        const __m256i headDigit = _mm256_sub_epi8(head, zeroChar);
        const __m256i headLetter = _mm256_sub_epi8(_mm256_or_si256(head, lower), aChar);
        const __m256i tailDigit = _mm256_sub_epi8(tail, zeroChar);
        const __m256i tailLetter = _mm256_sub_epi8(_mm256_or_si256(tail, lower), aChar);
        const auto headHex = static_cast<uint32_t>(_mm256_movemask_epi8(
            _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_subs_epu8(headDigit, nine), zero),
                            _mm256_cmpeq_epi8(_mm256_subs_epu8(headLetter, five), zero))));
        const auto tailHex = static_cast<uint32_t>(_mm256_movemask_epi8(
            _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_subs_epu8(tailDigit, nine), zero),
                            _mm256_cmpeq_epi8(_mm256_subs_epu8(tailLetter, five), zero))));
        if (headHex != 0xFFFFFFFFU || (tailHex & kLastDigits) != kLastDigits) {
            break;
        }
        const __m256i headPairs =
            _mm256_maddubs_epi16(_mm256_min_epu8(headDigit, _mm256_add_epi8(headLetter, ten)), joinPairs);
        const __m256i tailPairs =
            _mm256_maddubs_epi16(_mm256_min_epu8(tailDigit, _mm256_add_epi8(tailLetter, ten)), joinPairs);
        // Count, offset, type and data bytes 0 to 11; data bytes 12 to 15 and
        // the checksum.
        const __m128i headBytes =
            _mm_packus_epi16(_mm256_castsi256_si128(headPairs), _mm256_extracti128_si256(headPairs, 1));
        const __m128i tailBytes = _mm_and_si128(
            _mm_packus_epi16(_mm256_castsi256_si128(tailPairs), _mm256_castsi256_si128(zero)), fiveBytes);
        const auto header = static_cast<uint32_t>(_mm_cvtsi128_si32(headBytes));
        const __m128i sums = _mm_add_epi64(_mm_sad_epu8(headBytes, _mm256_castsi256_si128(zero)),
                                           _mm_sad_epu8(tailBytes, _mm256_castsi256_si128(zero)));
        const auto sum = static_cast<uint32_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
        const uint32_t address = scan.base + ((header >> 8 & 0xFF) << 8 | (header >> 16 & 0xFF));
        if ((header & 0xFF) != 16 || header >> 24 != 0 || (sum & 0xFF) != 0 || address >= kImageSize ||
            16 > kImageSize - address) {
            break;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(image.data() + address),
                         _mm_or_si128(_mm_srli_si128(headBytes, 4), _mm_slli_si128(tailBytes, 12)));
        writtenLow = std::min(writtenLow, address);
        writtenHigh = std::max(writtenHigh, address + 15);
        lowest = std::min(lowest, address);
        highest = std::max(highest, address + 15);
        scan.hasData = true;
        place.cursor += kLength + lineEnd;
        ++place.line;
        ++place.taken;
    }
    scan.lowest = lowest;
    scan.highest = highest;
    scan.writtenLow = writtenLow;
    scan.writtenHigh = writtenHigh;
}

// The usual Intel HEX record at `cursor` (its ':') in one sweep: its header
// from one group of digits, its data 16 bytes at a time straight into the
// image, its checksum and every digit checked on the way. Needs the text to go
// on for the rest of the last group of 32 characters. Gives the record's
// length in characters, with `end` set for an end record (whose length is not
// taken), or 0 when the record is in any way out of the ordinary: the careful
// reading below then takes it (and reports it). The record is read as having
// `count` data bytes (the count of the record before, as a guess), and not at
// all when its own byte count differs: where the record ends is then known
// before its digits are decoded, and the next record can be started on while
// this one is.
size_t readIntelSwift(std::span<const char> text, std::span<uint8_t> image, RecordScan& scan, size_t cursor,
                      uint32_t count, bool& end)
{
    if (count == 16) {
        if (const size_t length = readIntelData16(text, image, scan, cursor)) {
            return length;
        }
    }
    constexpr size_t kHeaderDigits = 8; // count, offset, type
    const size_t remaining = text.size() - cursor;
    const char* digits = text.data() + cursor + 1;
    uint32_t header = 0;
    if (remaining < 1 + 16 || !sseDecode8(digits, header) || (header & 0xFF) != count) {
        return 0;
    }
    const uint32_t offset = (header >> 8 & 0xFF) << 8 | (header >> 16 & 0xFF);
    const uint32_t type = header >> 24;
    const size_t length = 1 + kHeaderDigits + 2 * size_t{count} + 2;
    if (remaining < 1 + kHeaderDigits + 32 * ((size_t{count} + 15) / 16) || remaining < length ||
        !endsRecord(text, cursor + length)) {
        return 0;
    }
    uint32_t bad = 0;
    const uint32_t checksum = hexByte(digits + kHeaderDigits + 2 * size_t{count}, bad);
    alignas(16) std::array<uint8_t, 256> aside;
    uint8_t* data = swiftDestination(image, scan, type, scan.base + offset, count, aside.data());
    uint32_t sum = count + (offset >> 8) + (offset & 0xFF) + type + checksum;
    if ((bad & kNotHex) != 0 || data == nullptr ||
        !decodeSwiftData(digits + kHeaderDigits, count, data, sum) || (sum & 0xFF) != 0) {
        return 0;
    }
    switch (type) {
    case 0: // data, decoded in place: swiftDestination() found that it fits
        noteData(scan, scan.base + offset, count);
        return length;
    case 1: // end of file
        end = true;
        return length;
    case 2: // extended segment address
    case 4: // extended linear address
        if (count < 2) {
            return 0;
        }
        scan.base = (uint32_t{aside[0]} << 8 | aside[1]) << (type == 2 ? 4 : 16);
        return length;
    default: // start addresses and unknown types carry nothing for the image
        return length;
    }
}

// The characters of the line end at `at`: 1 for LF, 2 for CR LF, 0 for
// anything else (the careful reading then passes over it).
size_t lineEndLength(std::span<const char> text, size_t at)
{
    if (at < text.size() && text[at] == '\n') {
        return 1;
    }
    return at + 1 < text.size() && text[at] == '\r' && text[at + 1] == '\n' ? 2 : 0;
}

// The byte count of the Intel HEX record at `cursor`, or 0x100 when its two
// digits are missing or no hex digits.
uint32_t byteCountAt(std::span<const char> text, size_t cursor)
{
    uint32_t bad = 0;
    const uint32_t count = text.size() - cursor >= 3 ? hexByte(text.data() + cursor + 1, bad) : 0x100;
    return (bad & kNotHex) != 0 ? 0x100 : count;
}

// Usual Intel HEX records one after another, each on its own line, up to
// kRunRecords of them or the first that is out of the ordinary. Nothing when
// the first one is (the careful reading takes it); Next after one or more;
// End at an end record, the cursor on it.
std::optional<RecordOutcome> readIntelRun(std::span<const char> text, std::span<uint8_t> image,
                                          RecordScan& scan)
{
    size_t cursor = scan.cursor;
    uint32_t line = scan.line;
    std::optional<RecordOutcome> outcome;
    uint32_t count = byteCountAt(text, cursor);
    uint32_t taken = 0;
#if defined(__SSE2__)
    if (count == 16 && scan.vectors == VectorWidth::Wide) {
        RunPlace place{cursor, line, 0};
        readIntelData16RunWide(text, image, scan, place);
        cursor = place.cursor;
        line = place.line;
        taken = place.taken;
        if (taken > 0) {
            outcome = RecordOutcome::Next;
            count = byteCountAt(text, cursor);
        }
    }
#endif
    while (taken < kRunRecords) {
        bool end = false;
        const size_t length = readIntelSwift(text, image, scan, cursor, count, end);
        if (length == 0) {
            // Perhaps only the guess was wrong: then once more with the
            // record's own byte count.
            const uint32_t own = byteCountAt(text, cursor);
            if (own == count) {
                break;
            }
            count = own;
            continue;
        }
        ++taken;
        if (end) {
            outcome = RecordOutcome::End;
            break;
        }
        outcome = RecordOutcome::Next;
        cursor += length;
        if (cursor < text.size() && text[cursor] == '\n') {
            ++cursor;
        } else {
            const size_t lineEnd = lineEndLength(text, cursor);
            if (lineEnd == 0) {
                break;
            }
            cursor += lineEnd;
        }
        ++line;
    }
    scan.cursor = cursor;
    scan.line = line;
    return outcome;
}
#endif

// ":" count(2) offset(4) type(2) data(2 x count) checksum(2)
RecordOutcome readIntelRecord(std::span<const char> text, std::span<uint8_t> image, RecordScan& scan)
{
    constexpr size_t kHeaderChars = 1 + 2 + 4 + 2;
    constexpr size_t kChecksumChars = 2;
    const size_t remaining = text.size() - scan.cursor;
    const char* record = text.data() + scan.cursor;
    uint32_t bad = 0;
    uint32_t count = 0;
    uint32_t offset = 0;
    uint32_t type = 0;
    if (remaining >= kHeaderChars) {
        count = hexByte(record + 1, bad);
        offset = hexByte(record + 3, bad) << 8;
        offset |= hexByte(record + 5, bad);
        type = hexByte(record + 7, bad);
    }
    const size_t length = kHeaderChars + 2 * size_t{count} + kChecksumChars;
    Payload payload;
    uint32_t checksum = 0;
    uint8_t* data = payload.bytes.data();
    if (remaining >= length && (bad & kNotHex) == 0) {
        if (type == 0) {
            data = dataDestination(image, scan, scan.base + offset, count, data);
        }
        decodeBytes(record + kHeaderChars, count, data, payload);
        checksum = hexByte(record + kHeaderChars + 2 * size_t{count}, payload.bad);
    }
    if (remaining < length || ((bad | payload.bad) & kNotHex) != 0 ||
        !endsRecord(text, scan.cursor + length)) {
        const std::array<Field, 5> fields = {Field{"byte count", 2}, Field{"offset", 4},
                                             Field{"record type", 2}, Field{"data", 2 * size_t{count}},
                                             Field{"checksum", 2}};
        return damaged(scan, findDigitFault(text, scan.cursor + 1, fields, count));
    }
    const uint32_t sum = count + (offset >> 8) + (offset & 0xFF) + type + payload.sum;
    if (((sum + checksum) & 0xFF) != 0) {
        return checksumFault(scan, checksum, (0x100 - (sum & 0xFF)) & 0xFF);
    }

    RecordOutcome outcome = RecordOutcome::Next;
    switch (type) {
    case 0: // data
        outcome = storeData(image, scan, scan.base + offset, data, count);
        break;
    case 1: // end of file
        return RecordOutcome::End;
    case 2: // extended segment address
    case 4: // extended linear address
        if (count < 2) {
            return damaged(scan,
                           formatText("an extended address record needs 2 data bytes, it has %u", count));
        }
        scan.base = (uint32_t{payload.bytes[0]} << 8 | payload.bytes[1]) << (type == 2 ? 4 : 16);
        break;
    default: // start addresses and unknown types carry nothing for the image
        break;
    }
    if (outcome == RecordOutcome::Next) {
        scan.cursor += length;
    }
    return outcome;
}

// The length of the address each S-record type carries, and whether the
// record ends the file.
struct SRecordKind {
    uint32_t addressBytes;
    bool isData;
    bool isEnd;
};

// Header, reserved and count records carry nothing for the image: only their
// digits, byte count and checksum are checked, so they count no address.
constexpr std::array<SRecordKind, 10> kSRecordKinds = {{
    {0, false, false}, // S0 header
    {2, true, false},  // S1
    {3, true, false},  // S2
    {4, true, false},  // S3
    {0, false, false}, // S4 reserved
    {0, false, false}, // S5 count
    {0, false, false}, // S6 count
    {4, false, true},  // S7
    {3, false, true},  // S8
    {2, false, true},  // S9
}};

// "S" type(1) count(2) address and data (count - 1 bytes) checksum(1 byte)
RecordOutcome readSRecord(std::span<const char> text, std::span<uint8_t> image, RecordScan& scan)
{
    constexpr size_t kHeaderChars = 1 + 1 + 2;
    const size_t remaining = text.size() - scan.cursor;
    const char* record = text.data() + scan.cursor;
    if (remaining < 2 || record[1] < '0' || record[1] > '9') {
        if (remaining < 2 || isLineEnd(record[1])) {
            return damaged(scan, "the S-record ends after its \"S\"");
        }
        return damaged(scan, describeChar(record[1]) + " is no S-record type");
    }
    const SRecordKind kind = kSRecordKinds[static_cast<size_t>(record[1] - '0')];
    uint32_t bad = 0;
    const uint32_t count = remaining >= kHeaderChars ? hexByte(record + 2, bad) : 0;
    const size_t length = kHeaderChars + 2 * size_t{count};
    Payload payload;
    uint8_t* data = payload.bytes.data() + kind.addressBytes;
    if (remaining >= length && (bad & kNotHex) == 0 && count > kind.addressBytes) {
        decodeBytes(record + kHeaderChars, kind.addressBytes, payload.bytes.data(), payload);
        const uint32_t dataCount = count - 1 - kind.addressBytes;
        if (kind.isData && (payload.bad & kNotHex) == 0) {
            uint32_t address = 0;
            for (uint32_t i = 0; i < kind.addressBytes; ++i) {
                address = address << 8 | payload.bytes[i];
            }
            data = dataDestination(image, scan, address, dataCount, data);
        }
        decodeBytes(record + kHeaderChars + 2 * size_t{kind.addressBytes}, dataCount, data, payload);
        hexByte(record + length - 2, payload.bad);
    }
    if (remaining < length || ((bad | payload.bad) & kNotHex) != 0 ||
        !endsRecord(text, scan.cursor + length)) {
        const size_t addressDigits = 2 * std::min<size_t>(kind.addressBytes, count > 0 ? count - 1 : 0);
        const size_t dataDigits = count > 0 ? 2 * size_t{count - 1} - addressDigits : 0;
        const std::array<Field, 4> fields = {Field{"byte count", 2}, Field{"address", addressDigits},
                                             Field{"data", dataDigits},
                                             Field{"checksum", count > 0 ? 2u : 0u}};
        return damaged(scan, findDigitFault(text, scan.cursor + 2, fields, count));
    }
    // The count covers the address, the data and the checksum byte.
    if (count < kind.addressBytes + 1) {
        return damaged(scan,
                       formatText("the byte count 0x%02X is too small for an S%c record's %u address bytes "
                                  "and checksum",
                                  count, record[1], kind.addressBytes));
    }
    uint32_t checksumBad = 0;
    const uint32_t checksum = hexByte(record + length - 2, checksumBad);
    const uint32_t sum = count + payload.sum;
    if (((sum + checksum) & 0xFF) != 0xFF) {
        return checksumFault(scan, checksum, ~sum & 0xFF);
    }
    uint32_t address = 0;
    for (uint32_t i = 0; i < kind.addressBytes; ++i) {
        address = address << 8 | payload.bytes[i];
    }
    if (kind.isEnd) {
        // The start address takes part in the lower end of the range.
        scan.lowest = std::min(scan.lowest, address);
        return RecordOutcome::End;
    }
    if (kind.isData) {
        const uint32_t dataCount = count - 1 - kind.addressBytes;
        const RecordOutcome outcome = storeData(image, scan, address, data, dataCount);
        if (outcome != RecordOutcome::Next) {
            return outcome;
        }
    }
    scan.cursor += length;
    return RecordOutcome::Next;
}

// Passes over line ends and blanks, counting lines: LF, CR LF and a lone CR
// each end one.
void skipSeparators(std::span<const char> text, RecordScan& scan)
{
    while (scan.cursor < text.size() && isSeparator(text[scan.cursor])) {
        const char c = text[scan.cursor];
        ++scan.cursor;
        if (c == '\n' || (c == '\r' && (scan.cursor >= text.size() || text[scan.cursor] != '\n'))) {
            ++scan.line;
        }
    }
}

} // namespace

VectorWidth widestVectors()
{
#if defined(__SSE2__)
    return __builtin_cpu_supports("avx2") ? VectorWidth::Wide : VectorWidth::Narrow;
#else
    return VectorWidth::Narrow;
#endif
}

RecordOutcome readRecord(std::span<const char> text, std::span<uint8_t> image, RecordScan& scan)
{
    skipSeparators(text, scan);
    if (scan.cursor >= text.size()) {
        return damaged(scan, "the file ends without an end record");
    }
    switch (text[scan.cursor]) {
    case ':':
#if defined(__SSE2__)
        if (const std::optional<RecordOutcome> run = readIntelRun(text, image, scan)) {
            return *run;
        }
#endif
        return readIntelRecord(text, image, scan);
    case 'S':
        return readSRecord(text, image, scan);
    default:
        return damaged(scan,
                       describeChar(text[scan.cursor]) + " begins no record (records begin with ':' or 'S')");
    }
}

} // namespace torv::loadfile
