// TORV.INI: the device settings and the two file paths kept from one run to
// the next. Read once at start-up, written once at exit, in one atomic
// replacement of the file.
#pragma once

#include "app/controller/device_settings.h"

#include "platform/profile/profile_file.h"

#include <filesystem>

namespace torv::app {

inline constexpr const char* kSettingsFileName = "TORV.INI";

// TORV.INI in the Windows folder ($ZEV_WINDIR).
[[nodiscard]] std::filesystem::path settingsFilePath();

// Every stored key in its order; a missing file or key gives the default.
// speedIndex becomes 3, commandOptions is recomputed from the four options
// and autoOption is 0, whatever the file holds.
[[nodiscard]] DeviceSettings loadSettings(const std::filesystem::path& path);
// The same from a parsed file.
[[nodiscard]] DeviceSettings settingsFromDocument(const platform::ProfileDocument& file);
// Sets every stored key in `file`; false when a text could not be stored
// (a line break in it), the other keys are set all the same.
[[nodiscard]] bool storeSettings(platform::ProfileDocument& file, const DeviceSettings& settings);

// Writes every key (VisibleReset excepted) in one locked read-modify-write;
// other keys and sections in the file are kept.
[[nodiscard]] platform::ProfileStatus saveSettings(const std::filesystem::path& path,
                                                   const DeviceSettings& settings);

} // namespace torv::app
