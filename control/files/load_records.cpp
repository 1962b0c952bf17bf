#include "control/files/load_records.h"

#include "control/files/load_record_faults.h"
#include "control/files/load_text_chars.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace torv::loadfile {
namespace {

RecordOutcome damaged(RecordScan& scan, const std::string& reason)
{
    scan.failLine = scan.line;
    scan.failText = formatText("line %u: ", scan.line) + (reason.empty() ? "the record is damaged" : reason);
    return RecordOutcome::Damaged;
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
    scan.lowest = std::min(scan.lowest, address);
    scan.highest = std::max(scan.highest, address + count - 1);
    scan.hasData = true;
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
// The usual Intel HEX record in one sweep: all its digits after the colon,
// header, data and checksum, decoded 16 bytes at a time. Needs the text to go
// on for the rest of the last 32 characters. False when the record is in any
// way out of the ordinary: the careful reading below then takes it.
bool readIntelSwift(std::span<const char> text, std::span<uint8_t> image, RecordScan& scan,
                    RecordOutcome& outcome)
{
    // 0xFF for the bytes of a chunk that belong to the record.
    alignas(16) static constexpr std::array<uint8_t, 32> kKeep = {
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const size_t remaining = text.size() - scan.cursor;
    const char* digits = text.data() + scan.cursor + 1;
    if (remaining < 3) {
        return false;
    }
    uint32_t bad = 0;
    const uint32_t count = hexByte(digits, bad);
    const size_t bytes = size_t{count} + 5; // count, offset, type, data, checksum
    const size_t chunks = (bytes + 15) / 16;
    if ((bad & kNotHex) != 0 || remaining < 1 + 32 * chunks) {
        return false;
    }
    alignas(16) std::array<uint8_t, 272> decoded;
    __m128i sums = _mm_setzero_si128();
    for (size_t c = 0; c < chunks; ++c) {
        __m128i chunk;
        uint32_t invalid = sseDecode32(digits + 32 * c, chunk);
        const size_t inRecord = std::min<size_t>(16, bytes - 16 * c);
        if (inRecord < 16) {
            invalid &= (uint32_t{1} << (2 * inRecord)) - 1;
            chunk = _mm_and_si128(
                chunk, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeep.data() + 16 - inRecord)));
        }
        if (invalid != 0) {
            return false;
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(decoded.data() + 16 * c), chunk);
        sums = _mm_add_epi64(sums, _mm_sad_epu8(chunk, _mm_setzero_si128()));
    }
    const auto sum = static_cast<uint32_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
    const size_t length = 1 + 2 * bytes;
    if ((sum & 0xFF) != 0 || !endsRecord(text, scan.cursor + length)) {
        return false;
    }
    const uint32_t offset = uint32_t{decoded[1]} << 8 | decoded[2];
    switch (decoded[3]) {
    case 0: // data
        outcome = storeData(image, scan, scan.base + offset, decoded.data() + 4, count);
        if (outcome != RecordOutcome::Next) {
            return true;
        }
        break;
    case 1: // end of file
        outcome = RecordOutcome::End;
        return true;
    case 2: // extended segment address
    case 4: // extended linear address
        if (count < 2) {
            return false;
        }
        scan.base = (uint32_t{decoded[4]} << 8 | decoded[5]) << (decoded[3] == 2 ? 4 : 16);
        break;
    default: // start addresses and unknown types carry nothing for the image
        break;
    }
    scan.cursor += length;
    outcome = RecordOutcome::Next;
    return true;
}
#endif

// ":" count(2) offset(4) type(2) data(2 x count) checksum(2)
RecordOutcome readIntelRecord(std::span<const char> text, std::span<uint8_t> image, RecordScan& scan)
{
#if defined(__SSE2__)
    RecordOutcome swift = RecordOutcome::Next;
    if (readIntelSwift(text, image, scan, swift)) {
        return swift;
    }
#endif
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

RecordOutcome readRecord(std::span<const char> text, std::span<uint8_t> image, RecordScan& scan)
{
    skipSeparators(text, scan);
    if (scan.cursor >= text.size()) {
        return damaged(scan, "the file ends without an end record");
    }
    switch (text[scan.cursor]) {
    case ':':
        return readIntelRecord(text, image, scan);
    case 'S':
        return readSRecord(text, image, scan);
    default:
        return damaged(scan,
                       describeChar(text[scan.cursor]) + " begins no record (records begin with ':' or 'S')");
    }
}

} // namespace torv::loadfile
