// The device-file header: the first 80 bytes of a device file, by which a
// file is recognised and its version read.
//
// Offsets: 0 holds 0x1A, 1..30 the maker text, 35 a zero, 36 the signed
// series number, 40..41 the version word (little-endian, high byte major,
// low byte minor), 42 the version letter (0 when none), 48..49 the series
// sub-code (little-endian), 52..79 the device name (ends at its first zero,
// or after 28 bytes when it has none).
#pragma once

#include "installers/devfile/series_table.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace torv::zarlin {

inline constexpr std::size_t headerSize = 80;
inline constexpr std::uint8_t headerMark = 0x1A;
// The maker text of the format: 30 characters, the last a blank. Copying
// compares its first 29 characters only.
inline constexpr std::string_view makerText = "ZEV Electronics Device File   ";
static_assert(makerText.size() == 30 && makerText.back() == ' ');

struct DeviceVersion {
    std::uint16_t word = 0; // high byte major, low byte minor
    std::uint8_t letter = 0;
};

enum class DigitCase { lower, upper };

// "E" when there is a letter, else "V"; the major number in hexadecimal, ".",
// the minor number as two hexadecimal digits, then the letter or a blank.
[[nodiscard]] std::string versionText(DeviceVersion version, DigitCase digits);

struct DeviceHeader {
    std::int8_t seriesNumber = 0;
    std::uint16_t subCode = 0;
    DeviceVersion version;
    std::string deviceName;
};

// The header's fields when `bytes` holds at least 80 bytes with the mark, the
// maker text and the zero at offset 35, and a device name that is not empty.
[[nodiscard]] std::optional<DeviceHeader> parseHeader(std::span<const std::uint8_t> bytes);

struct DeviceFile {
    DeviceHeader header;
    std::string seriesName; // from the series table
};

// A device file: a header that parses and a series the table names.
[[nodiscard]] std::optional<DeviceFile> recogniseDeviceFile(std::span<const std::uint8_t> bytes,
                                                            const SeriesTable& series);
// Reads the first 80 bytes of a regular file; anything else (missing,
// folder, unreadable, short) is no device file.
[[nodiscard]] std::optional<DeviceFile> readDeviceFile(const std::filesystem::path& path,
                                                       const SeriesTable& series);

} // namespace torv::zarlin
