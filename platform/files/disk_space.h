// Free disk space and the "drive" of a destination path.
#pragma once

#include <cstdint>
#include <filesystem>

namespace torv::platform {

struct DiskSpace {
    std::filesystem::path drive; // mount point of the file system; empty for a network path
    std::uint64_t freeBytes = 0; // space an unprivileged user may still use
    bool networkPath = false;    // not absolute, or starts with "//": no drive, 0 bytes
    bool known = false;          // false when no folder of the path could be examined
};

// statvfs of the destination's nearest existing folder. Thread-safe.
[[nodiscard]] DiskSpace diskSpaceOf(const std::filesystem::path& destination);

} // namespace torv::platform
