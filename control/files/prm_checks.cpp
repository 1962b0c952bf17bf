// PRRChecksumPRM and PRRSupportCheckPRM, and the library-wide expected file
// checksum that the reader sets.
#include "control/files/prm_checksum.h"
#include "control/files/prm_lines.h"
#include "control/files/prm_values.h"
#include "control/torvctl.h"

#include <algorithm>
#include <array>
#include <atomic>

namespace torv::prm {
namespace {

// The one expected checksum for the whole library, in a function-local static so it exists on
// first use; relaxed loads and stores suffice because it is a single value that no other data
// depends on.
std::atomic<uint32_t>& expectedValue()
{
    static std::atomic<uint32_t> value{0};
    return value;
}

// Entry i is the CRC register after shifting byte i, placed in the top eight bits, through eight
// steps of division by 0x04C11DB7, most significant bit first; entry 0 is 0.
constexpr std::array<uint32_t, 256> makeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i << 24;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
        table[i] = crc;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = makeCrcTable();

// Combines the register's top byte with `c` to pick a table entry, then XORs that entry into the
// register shifted left by eight.
uint32_t crcByte(uint32_t crc, char c)
{
    return (crc << 8) ^ kCrcTable[((crc >> 24) ^ static_cast<uint8_t>(c)) & 0xFF];
}

// How the checksum takes each character of a line.
enum class CrcClass : uint8_t { kFed, kSkipped, kLineEnd };

// Every character not listed stays kFed, the first enumerator, because the array is
// value-initialised. Since "=" and blanks are skipped, "SUM=1" and "SUM 1" feed the same bytes.
constexpr std::array<CrcClass, 256> makeCrcClasses()
{
    std::array<CrcClass, 256> classes{};
    for (unsigned char c : {' ', '\t', '='}) {
        classes[c] = CrcClass::kSkipped;
    }
    for (unsigned char c : {';', '\r', '\n'}) {
        classes[c] = CrcClass::kLineEnd;
    }
    return classes;
}

constexpr std::array<CrcClass, 256> kCrcClasses = makeCrcClasses();

// Feeds a line's significant characters: up to ";", CR or LF, without
// blanks, tabs and "=".
uint32_t feedLine(uint32_t crc, std::string_view text)
{
    // Stops at the first ";", so a trailing comment does not change the checksum.
    for (char c : text) {
        const CrcClass kind = kCrcClasses[static_cast<unsigned char>(c)];
        if (kind == CrcClass::kLineEnd) {
            break;
        }
        if (kind == CrcClass::kFed) {
            crc = crcByte(crc, c);
        }
    }
    return crc;
}

// All three bytes must match exactly; only devext may take either of two values.
bool supportedSignature(const PmtSignature& sig)
{
    return sig.extcode == 0x7F && sig.spec == 0x04 && (sig.devext == 0xFE || sig.devext == 0x7C);
}

} // namespace

// Comment and blank lines are passed over and indents are stripped before feeding. Without a
// "[CHECKSUM" header the whole file is read.
std::optional<uint32_t> linesCrc(LineReader& lines)
{
    if (!lines.ok()) {
        return std::nullopt;
    }
    uint32_t crc = 0xFFFFFFFFu;
    std::string_view line;
    while (lines.next(line)) {
        std::string_view text = lineText(line);
        if (skippedLine(text)) {
            continue;
        }
        text = skipIndent(text);
        crc = feedLine(crc, text);
        // The header line is fed before stopping, while its SUM line is not. The checksum
        // therefore never covers the value it is compared with.
        if (sectionName(text) == "[CHECKSUM") {
            break;
        }
    }
    // The loop ends both at end of file and on a read error or an oversized file; only failed()
    // tells these apart, and then nothing is returned.
    if (lines.failed()) {
        return std::nullopt;
    }
    return crcFeed(crc, "SUM");
}

uint32_t crcFeed(uint32_t crc, std::string_view bytes)
{
    for (char c : bytes) {
        crc = crcByte(crc, c);
    }
    return crc;
}

uint32_t expectedChecksum()
{
    return expectedValue().load(std::memory_order_relaxed);
}

void setExpectedChecksum(uint32_t value)
{
    expectedValue().store(value, std::memory_order_relaxed);
}

// For a bare "SUM", `value` is empty. Otherwise substr(4) skips exactly one character after "SUM",
// whether it is "=" or a blank.
void readChecksumLine(std::string_view text)
{
    std::string_view first = text.substr(0, text.find_first_of(" =\t\n;"));
    if (first != "SUM") {
        return;
    }
    // The character after SUM (normally "=") is passed over whatever it is.
    std::string_view value = text.size() > 4 ? text.substr(4) : std::string_view();
    setExpectedChecksum(hexValue(value.substr(0, value.find_first_of(" \t\r\n;"))));
}

} // namespace torv::prm

// Returns 1 only when the file can be read and its CRC equals the value last set by the reader (0
// if it was never set); the flag is ignored.
extern "C" TORV_API int32_t PRRChecksumPRM(const char* path, uint32_t /*flag*/)
{
    torv::prm::LineReader lines(path);
    std::optional<uint32_t> crc = torv::prm::linesCrc(lines);
    return crc && *crc == torv::prm::expectedChecksum() ? 1 : 0;
}

// A null record gives 0. The count is capped at PRR_MAX_ENTRIES, and a count of zero or less
// checks nothing and gives 1.
extern "C" TORV_API int32_t PRRSupportCheckPRM(const PrmRecord* record)
{
    if (!record) {
        return 0;
    }
    int32_t count = std::min<int32_t>(record->entryCount, PRR_MAX_ENTRIES);
    for (int32_t i = 0; i < count; ++i) {
        if (!torv::prm::supportedSignature(record->entries[i].slots[PRR_SLOT_16].signature)) {
            return 0;
        }
    }
    return 1;
}
