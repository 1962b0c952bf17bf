// The PRM file checksum: the CRC, and the expected value, one for the whole
// library (0 when the library is loaded). The reader sets the expected value
// from a checksum section's SUM line; PRRChecksumPRM compares the file's CRC
// with it.
#pragma once

#include "control/files/prm_lines.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace torv::prm {

// CRC-32 with the polynomial 0x04C11DB7, most significant bit first, neither
// reflected nor inverted: `crc` (0xFFFFFFFF to start) after feeding `bytes`.
uint32_t crcFeed(uint32_t crc, std::string_view bytes);

// The CRC of a PRM file's significant text read from `lines`, up to and
// including its "[CHECKSUM" header line, followed by the letters SUM; nothing
// when the source cannot be read.
[[nodiscard]] std::optional<uint32_t> linesCrc(LineReader& lines);

uint32_t expectedChecksum();
void setExpectedChecksum(uint32_t value);

// A checksum-section line (after its indent): when its first token (ending
// at a blank, "=", tab, LF or ";") is "SUM", sets the expected checksum from
// the hex digits that start one character after "SUM".
void readChecksumLine(std::string_view text);

} // namespace torv::prm
