// The version of a file for the copy routine's newer-than rule: a file
// whose first 30 bytes are 0x1A and the first 29 characters of the maker
// text is versioned by its header; every file also has its modification
// time as "%Y-%m-%d %H:%M:%S" (local time).
#pragma once

#include "installers/devfile/device_header.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace torv::zarlin {

struct FileVersion {
    bool versioned = false;
    DeviceVersion version;
    std::string timeText;
    // The version text with upper-case digits, or the time text.
    [[nodiscard]] std::string text() const;
};

// `head` is the start of the file (any length; fewer than 43 bytes is never
// versioned).
[[nodiscard]] FileVersion describeFile(std::span<const std::uint8_t> head, std::string timeText);
// Nothing when the file cannot be opened or is not a regular file.
[[nodiscard]] std::optional<FileVersion> readFileVersion(const std::filesystem::path& path);

// True when `source` is newer than the existing `destination`.
[[nodiscard]] bool isNewer(const FileVersion& source, const FileVersion& destination);

} // namespace torv::zarlin
