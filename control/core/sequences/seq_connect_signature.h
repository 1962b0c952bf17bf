// The device's signature reply as the connect and signature-read sequences
// read it: its form (short or extended), the end address, the block and area
// geometry, the name field and the display name, and the match against the
// PRM copy's communication entries.
//
// Layout (p is 4 for the extended form, 3 for the short form): vendor,
// extension code, spec, [device extension]; p..p+2 end address in 7-bit
// groups, least significant first; p+3..p+12 the name, 7-bit characters;
// short form: byte 16 the block count, then per block 3 bytes (end address,
// most significant first), one byte area count, per area 3 bytes.
// Extended form: byte 17 the security byte, byte 18 the boot block number.
#pragma once

#include "control/torvctl.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace torv::signature {

inline constexpr size_t kNameChars = 10;
inline constexpr size_t kBlockCountByte = 16;
inline constexpr size_t kSecurityByte = PRR_SIGNATURE_SECURITY_OFFSET;
inline constexpr size_t kBootBlockByte = PRR_SIGNATURE_BOOT_BLOCK_OFFSET;

using Bytes = std::span<const uint8_t, 256>;
using Name = std::array<char, kNameChars + 1>;

// Extended form: extension code 7F with spec 02 or 04, or (PRM version 1043
// and later) 7F 01 with device extension FE.
bool isExtendedForm(Bytes sig, uint16_t prmVersion);

// Offset of the end address: 4 when `deviceFlags` have the extended bit.
size_t endAddressOffset(uint32_t deviceFlags);

// The end address from three 7-bit groups at p, least significant first.
uint32_t endAddress(Bytes sig, size_t p);

// The 10 name characters at p + 3, each AND 7F, blanks kept, zero-terminated.
Name nameField(Bytes sig, size_t p);

// The name as shown: a blank ends it; with `deviceFlags` bit 16 the characters
// from the fifth on become 'X'.
Name displayName(Bytes sig, size_t p, uint32_t deviceFlags);

// The number of communication entries that may be looked at (entryCount cut
// to the 8 the record holds).
int usableEntries(const PrmRecord& prm);

// The first entry whose vendor, extension code and spec (and, in the extended
// form, device extension) equal the signature's; nothing when none does.
std::optional<int> matchingEntry(const PrmRecord& prm, Bytes sig, bool extended);

// Short-form geometry: byte 16 equals blockCount, each block's 3 bytes its
// end, then areaCount and each area's end. A reply or a PRM whose counts
// reach past the reply's 256 bytes or past the tables never matches.
bool geometryMatches(Bytes sig, const PrmRecord& prm, std::span<const RangeEntry> blocks,
                     std::span<const RangeEntry> areas);

} // namespace torv::signature
