// The two lists of the main window: the registry list (every device value
// of every series key) and the source list (the 16-bit registrations of
// ZEVDEV.INI, or the device files of a folder).
#pragma once

#include "installers/devfile/registry_layout.h"
#include "installers/devfile/series_table.h"
#include "installers/devfile/zevdev_ini.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace torv::zarlin {

inline constexpr std::string_view noVersion = "-----";

struct RegistryRow {
    std::string device;
    std::string version;   // lower-case digits, or "-----"
    std::string series;    // from the header, else from the key
    std::string directory; // the folder part of the path
    std::string seriesKey; // the key's series name
    std::string value;
    DevicePath path;
};

struct RegistryListing {
    std::vector<RegistryRow> rows;
    std::vector<std::string> keys;    // "%-5s - %s": series key, device
    std::vector<std::string> folders; // every Dir, once each
};

struct SourceRow {
    std::string device;   // from the header
    std::string version;  // lower-case digits
    std::string series;   // from the header
    std::string fileName; // the full path (16-bit list) or the file name (folder list)
    std::filesystem::path path;
    std::optional<LegacyDevice> legacy; // set for the 16-bit list
};

[[nodiscard]] std::string listKey(const std::string& series, const std::string& device);

[[nodiscard]] RegistryListing listRegistry(DeviceRegistry& registry, const SeriesTable& table);
// ZEVDEV.INI's devices of `filter` that are not in `registered` and whose
// files are device files.
[[nodiscard]] std::vector<SourceRow> listLegacy(const platform::ProfileDocument& zevdev,
                                                std::string_view filter,
                                                const std::vector<std::string>& registered,
                                                const SeriesTable& table);
// The device files of `folder` that match `pattern` (without regard to case)
// and are not registered from that folder already.
[[nodiscard]] std::vector<SourceRow> listFolder(const std::filesystem::path& folder,
                                                const std::string& pattern,
                                                const std::vector<SeriesKey>& seriesKeys,
                                                const SeriesTable& table);

} // namespace torv::zarlin
