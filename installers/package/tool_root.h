// The tools' root folder: the registered "RootDir", else the default folder.
#pragma once

#include <string>
#include <string_view>

namespace torv::install {

struct ToolRoot {
    std::string folder;      // the default destination
    bool registered = false; // false: no tool has been installed yet
};

// HKLM "Software\ZEV Tools\Installer\Settings" when `toolRootKey` is exactly
// "ZEVTools32", else "Software\ZEV Electronics Tools\Installer\Settings";
// its value "RootDir".
[[nodiscard]] std::string_view toolRootRegistryKey(std::string_view toolRootKey);
[[nodiscard]] ToolRoot lookUpToolRoot(std::string_view toolRootKey);

} // namespace torv::install
