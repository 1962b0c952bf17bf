// The expected PRM file checksum: one value for the whole library, 0 when
// the library is loaded. The reader sets it from a checksum section's SUM
// line; PRRChecksumPRM compares the file's CRC with it.
#pragma once

#include <cstdint>
#include <string_view>

namespace torv::prm
{

uint32_t expectedChecksum();
void setExpectedChecksum(uint32_t value);

// A checksum-section line (after its indent): when its first token (ending
// at a blank, "=", tab, LF or ";") is "SUM", sets the expected checksum from
// the hex digits that start one character after "SUM".
void readChecksumLine(std::string_view text);

} // namespace torv::prm
