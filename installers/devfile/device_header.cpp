/*
 * Decodes the fixed 80-byte header of a device file and formats its version. readDeviceFile reads
 * the first 80 bytes of a regular file. parseHeader checks the mark, the maker text and the zero
 * byte, then pulls out the fields. recogniseDeviceFile accepts the header only when the series
 * table names its series number and sub-code.
 */
#include "installers/devfile/device_header.h"

#include <array>
#include <cstdio>
#include <fstream>

namespace torv::zarlin {
namespace {

constexpr std::size_t nameOffset = 52;
constexpr std::size_t nameSize = 28;

[[nodiscard]] std::uint16_t word16(std::span<const std::uint8_t> bytes, std::size_t at)
{
    // Little-endian: the byte at `at` is the low byte.
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

} // namespace

std::string versionText(DeviceVersion version, DigitCase digits)
{
    const bool upper = digits == DigitCase::upper;
    std::array<char, 16> text{};
    // Example: word 0x0112 with no letter gives "V1.12 ". Word 0x0A0F with letter 'A' gives
    // "Ea.0fA" in lower case and "EA.0FA" in upper case.
    const unsigned major = version.word >> 8;
    const unsigned minor = version.word & 0xFFu;
    std::snprintf(text.data(), text.size(), upper ? "%c%X.%02X" : "%c%x.%02x",
                  version.letter != 0 ? 'E' : 'V', major, minor);
    std::string result(text.data());
    result.push_back(version.letter != 0 ? static_cast<char>(version.letter) : ' ');
    return result;
}

std::optional<DeviceHeader> parseHeader(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < headerSize || bytes[0] != headerMark || bytes[35] != 0) {
        return std::nullopt;
    }
    // All 30 maker-text characters, at offsets 1 to 30, must match.
    for (std::size_t i = 0; i < makerText.size(); ++i) {
        if (bytes[1 + i] != static_cast<std::uint8_t>(makerText[i])) {
            return std::nullopt;
        }
    }
    DeviceHeader header;
    // The byte is read as signed, so 0xFF becomes series -1.
    header.seriesNumber = static_cast<std::int8_t>(bytes[36]);
    header.version.word = word16(bytes, 40);
    header.version.letter = bytes[42];
    header.subCode = word16(bytes, 48);
    // The name stops at the first zero byte, or after 28 bytes.
    for (std::size_t i = nameOffset; i < nameOffset + nameSize && bytes[i] != 0; ++i) {
        header.deviceName.push_back(static_cast<char>(bytes[i]));
    }
    if (header.deviceName.empty()) {
        return std::nullopt;
    }
    return header;
}

std::optional<DeviceFile> recogniseDeviceFile(std::span<const std::uint8_t> bytes, const SeriesTable& series)
{
    auto header = parseHeader(bytes);
    if (!header) {
        return std::nullopt;
    }
    auto name = series.lookup(header->seriesNumber, header->subCode);
    if (!name) {
        return std::nullopt;
    }
    return DeviceFile{std::move(*header), std::move(*name)};
}

std::optional<DeviceFile> readDeviceFile(const std::filesystem::path& path, const SeriesTable& series)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::array<std::uint8_t, headerSize> bytes{};
    // A file shorter than 80 bytes fails the read and is treated as no device file.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        return std::nullopt;
    }
    return recogniseDeviceFile(bytes, series);
}

} // namespace torv::zarlin
