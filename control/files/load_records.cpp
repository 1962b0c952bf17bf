#include "control/files/load_records.h"

#include <algorithm>
#include <array>
#include <optional>

namespace torv::loadfile {
namespace {

// Value of each character as a hex digit; any other character counts as 0.
constexpr std::array<uint8_t, 256> makeNibbleTable()
{
    std::array<uint8_t, 256> table{};
    for (int c = '0'; c <= '9'; ++c)
        table[c] = static_cast<uint8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c)
        table[c] = static_cast<uint8_t>(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c)
        table[c] = static_cast<uint8_t>(c - 'a' + 10);
    return table;
}

constexpr std::array<uint8_t, 256> kNibble = makeNibbleTable();

// The byte written as two hex digits at `digits`.
inline uint8_t hexByte(const char* digits)
{
    return static_cast<uint8_t>(kNibble[static_cast<uint8_t>(digits[0])] << 4 |
                                kNibble[static_cast<uint8_t>(digits[1])]);
}

// A big-endian number of `count` bytes written as hex digits.
uint32_t hexNumber(const char* digits, int count)
{
    uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | hexByte(digits + 2 * i);
    return value;
}

inline bool isSeparator(char c)
{
    return c == '\r' || c == '\n' || c == ' ' || c == '\t';
}

// Copies `count` bytes written as hex digits to the image at `address` and
// widens the range. A record without data bytes changes nothing; one that
// starts or ends past the image is damaged.
bool storeData(std::span<uint8_t> image, RecordScan& scan, uint32_t address, const char* digits,
               uint32_t count)
{
    if (count == 0)
        return true;
    if (address >= kImageSize || count > kImageSize - address)
        return false;
    scan.lowest = std::min(scan.lowest, address);
    scan.highest = std::max(scan.highest, address + count - 1);
    scan.hasData = true;
    uint8_t* out = image.data() + address;
    for (uint32_t i = 0; i < count; ++i)
        out[i] = hexByte(digits + 2 * i);
    return true;
}

// ":" count(2) offset(4) type(2) data(2 x count) checksum(2)
RecordOutcome readIntelRecord(std::span<const char> text, std::span<uint8_t> image, RecordScan& scan)
{
    constexpr size_t kHeaderChars = 1 + 2 + 4 + 2;
    constexpr size_t kChecksumChars = 2;
    const size_t remaining = text.size() - scan.cursor;
    if (remaining < kHeaderChars + kChecksumChars)
        return RecordOutcome::Damaged;
    const char* record = text.data() + scan.cursor;
    const uint32_t count = hexByte(record + 1);
    const uint32_t offset = hexNumber(record + 3, 2);
    const uint8_t type = hexByte(record + 7);
    const size_t length = kHeaderChars + 2 * size_t{count} + kChecksumChars;
    if (remaining < length)
        return RecordOutcome::Damaged;
    const char* data = record + kHeaderChars;

    switch (type) {
    case 0: // data
        if (!storeData(image, scan, scan.base + offset, data, count))
            return RecordOutcome::Damaged;
        break;
    case 1: // end of file
        return RecordOutcome::End;
    case 2: // extended segment address
        if (count < 2)
            return RecordOutcome::Damaged;
        scan.base = hexNumber(data, 2) << 4;
        break;
    case 4: // extended linear address
        if (count < 2)
            return RecordOutcome::Damaged;
        scan.base = hexNumber(data, 2) << 16;
        break;
    default: // start addresses and unknown types carry nothing for the image
        break;
    }
    scan.cursor += length;
    return RecordOutcome::Next;
}

// The S-record types that carry an address: its length in bytes, and whether
// the record ends the file.
struct SRecordKind {
    int addressBytes;
    bool isEnd;
};

std::optional<SRecordKind> sRecordKind(char type)
{
    switch (type) {
    case '1':
        return SRecordKind{2, false};
    case '2':
        return SRecordKind{3, false};
    case '3':
        return SRecordKind{4, false};
    case '7':
        return SRecordKind{4, true};
    case '8':
        return SRecordKind{3, true};
    case '9':
        return SRecordKind{2, true};
    default:
        return std::nullopt;
    }
}

// "S" type(1) count(2) address and data (count - 1 bytes) checksum(1 byte)
RecordOutcome readSRecord(std::span<const char> text, std::span<uint8_t> image, RecordScan& scan)
{
    constexpr size_t kHeaderChars = 1 + 1 + 2;
    const size_t remaining = text.size() - scan.cursor;
    if (remaining < kHeaderChars)
        return RecordOutcome::Damaged;
    const char* record = text.data() + scan.cursor;
    const uint32_t count = hexByte(record + 2);
    const size_t length = kHeaderChars + 2 * size_t{count};
    if (remaining < length)
        return RecordOutcome::Damaged;
    const char* fields = record + kHeaderChars;

    const std::optional<SRecordKind> kind = sRecordKind(record[1]);
    if (!kind) { // header, count and unknown records carry nothing for the image
        scan.cursor += length;
        return RecordOutcome::Next;
    }
    const int addressBytes = kind->addressBytes;
    // The count covers the address, the data and the checksum byte.
    if (count < static_cast<uint32_t>(addressBytes) + 1)
        return RecordOutcome::Damaged;
    const uint32_t address = hexNumber(fields, addressBytes);
    if (kind->isEnd) {
        // The start address takes part in the lower end of the range.
        scan.lowest = std::min(scan.lowest, address);
        return RecordOutcome::End;
    }
    const uint32_t dataCount = count - 1 - static_cast<uint32_t>(addressBytes);
    if (!storeData(image, scan, address, fields + 2 * addressBytes, dataCount))
        return RecordOutcome::Damaged;
    scan.cursor += length;
    return RecordOutcome::Next;
}

} // namespace

RecordOutcome readRecord(std::span<const char> text, std::span<uint8_t> image, RecordScan& scan)
{
    while (scan.cursor < text.size() && isSeparator(text[scan.cursor]))
        ++scan.cursor;
    if (scan.cursor >= text.size())
        return RecordOutcome::Damaged; // the text ends without an end record
    switch (text[scan.cursor]) {
    case ':':
        return readIntelRecord(text, image, scan);
    case 'S':
        return readSRecord(text, image, scan);
    default:
        return RecordOutcome::Damaged;
    }
}

} // namespace torv::loadfile
