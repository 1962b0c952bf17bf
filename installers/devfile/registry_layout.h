// The device-file registration in the registry store: the tool root
// ("Software\ZEV Tools\Installer\Settings", RootDir), one key per series
// under "Software\ZEV Tools\ZEVDEV" named series + ".DEV" (Dir and one value
// per device) and one named series + ".PM" (Dev, and Name when absent).
#pragma once

#include "platform/registry/registry_store.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torv::zarlin {

inline constexpr std::string_view settingsKey = "Software\\ZEV Tools\\Installer\\Settings";
inline constexpr std::string_view devicesKey = "Software\\ZEV Tools\\ZEVDEV";

// A registered file: a value naming a file relative to Dir, or a path when it
// holds a separator ("\" or "/"); an absolute path stands alone, any other
// is taken below Dir. A path with a ".." name is unsafe: it is shown as it
// stands and never copied or deleted.
struct DevicePath {
    std::filesystem::path path;
    bool fullPath = false; // the value holds a separator
    bool safe = true;
};
[[nodiscard]] DevicePath resolveDevicePath(const std::string& dir, const std::string& value);

// Folders compare as paths, exactly (Linux names are case-sensitive), after
// removing "." names and trailing separators.
[[nodiscard]] bool sameFolder(const std::string& left, const std::string& right);
[[nodiscard]] bool equalNoCase(std::string_view left, std::string_view right);

struct RegisteredDevice {
    std::string name;  // the value's name
    std::string value; // the file or path
};

struct SeriesKey {
    std::string series; // the key's name without ".DEV"
    std::string dir;
    std::vector<RegisteredDevice> devices;
};

class DeviceRegistry {
public:
    DeviceRegistry(platform::RegistryStore& store, platform::Hive hive) : store_(store), hive_(hive) {}

    // RootDir when readable and not empty.
    [[nodiscard]] std::optional<std::string> rootDir();
    // Every key named <series>.DEV (by its part after the first "."), in key
    // order; a key that cannot be read ends the listing.
    [[nodiscard]] std::vector<SeriesKey> seriesKeys();
    // The series' Dir, set to `defaultDir` first when the key has none.
    [[nodiscard]] platform::RegistryStatus ensureSeries(const std::string& series,
                                                        const std::string& defaultDir, std::string& dir);
    [[nodiscard]] platform::RegistryStatus setDir(const std::string& series, const std::string& dir);
    // Sets the device value and writes the series' ".PM" key.
    [[nodiscard]] platform::RegistryStatus
    registerDevice(const std::string& series, const std::string& device, const std::string& value);
    [[nodiscard]] platform::RegistryStatus unregisterDevice(const std::string& series,
                                                            const std::string& device);

private:
    [[nodiscard]] static std::string seriesKeyPath(const std::string& series, std::string_view suffix);

    platform::RegistryStore& store_;
    platform::Hive hive_;
};

} // namespace torv::zarlin
