/*
 * Finds the version of a file for the copy routine's newer-than test. readFileVersion checks that
 * the path is a regular file, reads at most the first 43 bytes and hands them with the local
 * modification time to describeFile, which takes the header version only when the prefix matches.
 * isNewer compares header versions when both files have one and falls back to the time text
 * otherwise.
 */
#include "installers/devfile/file_version.h"

#include <array>
#include <ctime>
#include <fstream>
#include <sys/stat.h>

namespace torv::zarlin {
namespace {

constexpr std::size_t versionedPrefix = 30;
constexpr std::size_t versionEnd = 43;

[[nodiscard]] std::string localTimeText(std::time_t seconds)
{
    std::tm parts{};
    localtime_r(&seconds, &parts);
    std::array<char, 32> text{};
    // The formatted text is 19 characters, which fits the 32-byte buffer; strftime returns 0 on
    // overflow, which would give an empty string.
    const std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M:%S", &parts);
    return std::string(text.data(), length);
}

[[nodiscard]] bool hasVersionPrefix(std::span<const std::uint8_t> head)
{
    // The version word and letter sit at bytes 40 to 42, so a shorter head cannot be versioned.
    if (head.size() < versionEnd || head[0] != headerMark) {
        return false;
    }
    for (std::size_t i = 0; i + 1 < versionedPrefix; ++i) {
        if (head[1 + i] != static_cast<std::uint8_t>(makerText[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string FileVersion::text() const
{
    return versioned ? versionText(version, DigitCase::upper) : timeText;
}

FileVersion describeFile(std::span<const std::uint8_t> head, std::string timeText)
{
    FileVersion result;
    result.timeText = std::move(timeText);
    if (hasVersionPrefix(head)) {
        result.versioned = true;
        // The word is little-endian: bytes 0x34, 0x12 give 0x1234.
        result.version.word = static_cast<std::uint16_t>(head[40] | (head[41] << 8));
        result.version.letter = head[42];
    }
    return result;
}

std::optional<FileVersion> readFileVersion(const std::filesystem::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::array<std::uint8_t, versionEnd> head{};
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    // A file shorter than 43 bytes yields fewer bytes here, which describeFile treats as
    // unversioned.
    const auto got = static_cast<std::size_t>(in.gcount());
    return describeFile(std::span(head).first(got), localTimeText(info.st_mtim.tv_sec));
}

bool isNewer(const FileVersion& source, const FileVersion& destination)
{
    if (source.versioned && destination.versioned) {
        if (source.version.word != destination.version.word) {
            return source.version.word > destination.version.word;
        }
        // With equal words, a source with no letter counts as newer than a lettered destination.
        if (source.version.letter == 0 && destination.version.letter != 0) {
            return true;
        }
        // Letters are compared after flipping bit 0x20 as signed bytes: 'a' (0x61) becomes 65 and
        // 'b' (0x62) 66, so 'b' is newer.
        const auto sourceKey = static_cast<std::int8_t>(source.version.letter ^ 0x20);
        const auto destinationKey = static_cast<std::int8_t>(destination.version.letter ^ 0x20);
        return sourceKey > destinationKey;
    }
    // The fixed-width, zero-padded time text sorts by time, so a plain string comparison orders
    // it; equal times give false.
    return source.timeText > destination.timeText;
}

} // namespace torv::zarlin
