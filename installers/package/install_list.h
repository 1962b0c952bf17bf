// The install list: "INSTALL.INI" (or "INSTALL_E.INI" / "INSTALL_J.INI")
// beside the installer, with its tool packages and products and, in the
// device-file layout, the device-file products of [DF] and their devices.
#pragma once

#include "platform/language/language.h"
#include "platform/profile/profile_document.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torv::install {

// One tool product, in file order (a package's products are consecutive).
struct ToolProduct {
    std::int32_t package = -1;
    std::string name;
    std::filesystem::path folder; // the package's setup folder, on its first product only
    std::string sizeKb;           // KB (bytes / 1000) as a decimal string
    std::string explanation;      // each line followed by "\r\n"
    std::string menu;             // the package's Menu, on its first product only
    bool ticked = false;
    std::vector<int> parents;  // global product indices
    std::vector<int> children; // global product indices
};

struct DeviceProduct {
    std::filesystem::path descriptionFile;
    std::string displayName;
    std::string deviceText;
    std::string label;
    [[nodiscard]] std::string entryText() const { return displayName + " " + label; }
};

struct DeviceIndexEntry {
    std::string name;
    int product = 0;
};

// Largest number of products in a list, and of entries in one index list.
inline constexpr std::size_t maxProducts = 200;
// Every device-file product counts this much toward the required space.
inline constexpr std::uint64_t deviceFileKb = 2048;

struct InstallList {
    std::filesystem::path file; // empty when there is no install list
    std::string base;           // [CD] BASE
    std::string zarlin;         // [CD] ZARLIN; empty: the tool-only layout
    bool preselectFirstDevice = false;
    int productColumnSize = 300;
    std::string toolRoot = "Program Files";
    std::vector<ToolProduct> products;
    std::vector<DeviceProduct> deviceProducts;
    std::vector<DeviceIndexEntry> deviceIndex;
    // Messages for the user, in order; a failed reading ends with "ReadIni Error".
    std::vector<std::string> messages;
    bool ok = false;

    [[nodiscard]] bool deviceLayout() const { return !zarlin.empty(); }
};

// Loads a profile file (by its exact path); a missing file reads as empty.
using ProfileLoader = std::function<platform::ProfileDocument(const std::filesystem::path&)>;

// The install list's path in `baseDir`, or nothing.
[[nodiscard]] std::optional<std::filesystem::path> findInstallList(const std::filesystem::path& baseDir,
                                                                   platform::Language language);

// Reads the install list found in `baseDir`.
[[nodiscard]] InstallList readInstallList(const std::filesystem::path& baseDir, platform::Language language);

// Reads an install list from its bytes; description files of [DF] come
// through `loader`. Any bytes are safe.
[[nodiscard]] InstallList parseInstallList(std::string_view bytes, const std::filesystem::path& baseDir,
                                           platform::Language language, const ProfileLoader& loader);

// The device text: a blank, then each name padded to 14 characters, with
// "\r\n " after every fourth name.
[[nodiscard]] std::string deviceText(const std::vector<std::string>& devices);

} // namespace torv::install
