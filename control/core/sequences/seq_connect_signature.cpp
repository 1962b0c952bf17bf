/*
 * Decodes the device's 256-byte signature reply and matches it against the PRM record's
 * communication entries. isExtendedForm decides the form, and the caller records that form as a
 * device flag. endAddressOffset then turns the flag into the offset p, and endAddress, nameField
 * and displayName all read relative to p. geometryMatches checks the short-form block list and
 * then the area list through rangeListMatches, which passes the position after the block list on
 * to the area check. matchingEntry scans only the first usableEntries entries, so a bad entryCount
 * cannot index past the record.
 */
#include "control/core/sequences/seq_connect_signature.h"

#include <algorithm>
#include <cstring>

namespace torv::signature {
namespace {

constexpr uint8_t kExtCodeExtended = 0x7F;
constexpr uint8_t kDevExtExtended = 0xFE;
constexpr uint16_t kFourByteSignatureVersion = 1043;

// A 3-byte end address, most significant first, at `pos`; nothing when it
// would reach past the reply.
std::optional<uint32_t> address24(Bytes sig, size_t pos)
{
    // Example: pos 253 gives 256, which is not greater than the size, so bytes 253 to 255 are
    // read; pos 254 gives 257 and yields nothing.
    if (pos + 3 > sig.size()) {
        return std::nullopt;
    }
    return (uint32_t{sig[pos]} << 16) | (uint32_t{sig[pos + 1]} << 8) | sig[pos + 2];
}

// The count byte at `pos` must equal `count`, and the `count` addresses after
// it the ends of the first `count` table entries. Returns the position after
// the list, or nothing on any difference.
std::optional<size_t> rangeListMatches(Bytes sig, size_t pos, int32_t count,
                                       std::span<const RangeEntry> table)
{
    // These checks come before any indexing: a negative count, a count larger than the table, or a
    // position at or past the reply's end cannot match.
    if (count < 0 || static_cast<size_t>(count) > table.size() || pos >= sig.size()) {
        return std::nullopt;
    }
    if (sig[pos] != count) {
        return std::nullopt;
    }
    ++pos;
    // Each end address takes three bytes. With count 2 at pos 16, the count is at 16, the
    // addresses are at 17 and 20, and 23 is returned.
    for (int32_t i = 0; i < count; ++i, pos += 3) {
        std::optional<uint32_t> end = address24(sig, pos);
        if (!end || *end != table[static_cast<size_t>(i)].end) {
            return std::nullopt;
        }
    }
    return pos;
}

} // namespace

bool isExtendedForm(Bytes sig, uint16_t prmVersion)
{
    if (sig[1] != kExtCodeExtended) {
        return false;
    }
    if (sig[2] == 0x02 || sig[2] == 0x04) {
        return true;
    }
    // The 7F 01 FE form counts as extended only from PRM version 1043 on; older records treat it
    // as the short form.
    return prmVersion >= kFourByteSignatureVersion && sig[2] == 0x01 && sig[3] == kDevExtExtended;
}

size_t endAddressOffset(uint32_t deviceFlags)
{
    return (deviceFlags & PRR_FLAG_EXTENDED_SIGNATURE) ? 4 : 3;
}

uint32_t endAddress(Bytes sig, size_t p)
{
    // Each byte keeps its low 7 bits. Example: bytes 01 02 03 at p give 3<<14 | 2<<7 | 1 = 49152 +
    // 256 + 1 = 49409.
    return (uint32_t{sig[p + 2] & 0x7Fu} << 14) | (uint32_t{sig[p + 1] & 0x7Fu} << 7) | (sig[p] & 0x7Fu);
}

Name nameField(Bytes sig, size_t p)
{
    // Name is value-initialised with one element more than kNameChars, so the last element stays
    // '\0' as the terminator.
    Name name{};
    for (size_t i = 0; i < kNameChars; ++i) {
        name[i] = static_cast<char>(sig[p + 3 + i] & 0x7F);
    }
    return name;
}

Name displayName(Bytes sig, size_t p, uint32_t deviceFlags)
{
    Name name = nameField(sig, p);
    size_t length = 0;
    // Example: a field of "ABCDEF" plus four blanks gives length 6, and the rest is zeroed. With
    // the mask flag set, the result becomes "ABCDXX".
    while (length < kNameChars && name[length] != ' ' && name[length] != '\0') {
        ++length;
    }
    std::fill(name.begin() + static_cast<std::ptrdiff_t>(length), name.end(), '\0');
    if (deviceFlags & PRR_FLAG_MASK_NAME) {
        for (size_t i = 4; i < length; ++i) {
            name[i] = 'X';
        }
    }
    return name;
}

int usableEntries(const PrmRecord& prm)
{
    // A negative entryCount gives 0, so no entry is scanned.
    return std::clamp(prm.entryCount, 0, PRR_MAX_ENTRIES);
}

std::optional<int> matchingEntry(const PrmRecord& prm, Bytes sig, bool extended)
{
    for (int i = 0; i < usableEntries(prm); ++i) {
        const PmtSignature& expected = prm.entries[i].slots[PRR_SLOT_16].signature;
        if (sig[0] != expected.vendor || sig[1] != expected.extcode || sig[2] != expected.spec) {
            continue;
        }
        // The device extension byte is compared only in the extended form; in the short form,
        // sig[3] is already the end address.
        if (extended && sig[3] != expected.devext) {
            continue;
        }
        return i;
    }
    return std::nullopt;
}

bool geometryMatches(Bytes sig, const PrmRecord& prm, std::span<const RangeEntry> blocks,
                     std::span<const RangeEntry> areas)
{
    // The block list starts at byte 16 and the area list directly after it; areas are checked only
    // when the block list matched.
    std::optional<size_t> areaPos = rangeListMatches(sig, kBlockCountByte, prm.blockCount, blocks);
    return areaPos && rangeListMatches(sig, *areaPos, prm.areaCount, areas);
}

} // namespace torv::signature
