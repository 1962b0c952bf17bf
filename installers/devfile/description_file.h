// The description file of a device-file product ("ZEVSETUP.INI" or
// "__CSETUP.INI"): [ToolInfo], the parts ([Product]), destination folders
// ([DirName]), file-list sections ([InfSect]), shortcuts ([ICON]) and device
// registrations ([Regist<n>]). Values are read into 200-character buffers
// (at most 199 characters); a value's fields are separated by commas.
#pragma once

#include "platform/profile/profile_document.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torv::zarlin {

inline constexpr std::size_t descriptionValueLimit = 199;
inline constexpr std::size_t maxParts = 8;
inline constexpr std::size_t maxDirNames = 9;
inline constexpr std::size_t maxInfSects = 30;
inline constexpr std::size_t maxIcons = 10;
inline constexpr std::size_t maxRegists = 10;

struct ProductPart {
    std::string name;
    int kind = 0;
    bool selected = true;
    bool exclusive = false;
};

struct DirName {
    std::string label;
    std::string folder; // relative to the installation root
};

struct InfSect {
    int part = 0;
    std::string section;
    int dirName = 0;
    std::string subFolder;
};

struct IconEntry {
    int part = 0;
    std::string name;
    int dirName = 0;
    std::string target;
};

struct RegistValue {
    std::string name;
    std::string value;
};

struct Regist {
    int part = 0;
    std::string keyName;
    std::vector<RegistValue> values; // Key0, Key1, ... (a "Dir" name included)
};

struct ProductDescription {
    std::string identifier; // [ToolInfo] Name field 0
    std::string name;       // [ToolInfo] Name field 1
    std::string group;
    int agree = 0;
    std::string uninstaller;
    std::vector<ProductPart> parts;
    std::vector<DirName> dirNames;
    std::vector<InfSect> infSects;
    std::vector<IconEntry> icons;
    std::vector<Regist> regists;
};

// Field n of a comma-separated value (empty when missing).
[[nodiscard]] std::string field(std::string_view value, std::size_t n);
// Decimal conversion of a field: an optional sign and the leading digits;
// anything else (or empty) is 0.
[[nodiscard]] int fieldNumber(std::string_view value, std::size_t n);

struct DescriptionRead {
    std::optional<ProductDescription> product; // nothing: rejected
    std::vector<std::string> messages;         // "Too Many ... in ZEVSETUP.INI!", in order
};

[[nodiscard]] DescriptionRead parseDescription(const platform::ProfileDocument& document);
// A file that cannot be read is rejected.
[[nodiscard]] DescriptionRead readDescription(const std::filesystem::path& path);

} // namespace torv::zarlin
