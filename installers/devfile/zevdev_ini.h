// The 16-bit registration file ZEVDEV.INI in the Windows folder:
// [ProjectManager] Series1, Series2, ... (up to the first absent number)
// name series sections ("<short name>.PM"); each has Name (required) and Dev,
// the device section, which holds Dir and one "device=file" line per device
// (keys beginning with ";" are comments).
#pragma once

#include "platform/profile/profile_document.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace torv::zarlin {

struct LegacyDevice {
    std::string series;        // the short name: the series section's text before its first "."
    std::string deviceSection; // the series' Dev
    std::string dir;
    std::string device; // the key
    std::string file;   // the value: relative to Dir, or a path
};

// `filter`: empty or "*" for every series, else the short name to keep
// (compared without regard to case).
[[nodiscard]] std::vector<LegacyDevice> readLegacyDevices(const platform::ProfileDocument& zevdev,
                                                          std::string_view filter);
[[nodiscard]] std::filesystem::path zevdevPath(const std::filesystem::path& windowsFolder);

} // namespace torv::zarlin
