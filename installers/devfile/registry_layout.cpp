/*
 * Reads and writes the device registry. Each series is a subkey "<series>.DEV" below devicesKey,
 * holding a Dir value and one value per device. A companion "<series>.PM" key names that subkey in
 * its Dev value. DeviceRegistry works on one store and hive. The free helpers compare folders and
 * names without regard to case and resolve a device's value against its series folder.
 */
#include "installers/devfile/registry_layout.h"

#include <algorithm>

namespace torv::zarlin {
namespace {

using platform::RegistryStatus;

[[nodiscard]] std::string withSlashes(std::string text)
{
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// Drops "." and empty pieces after turning backslashes into slashes, so "a\.\b\" and "a/b" compare
// equal; ".." and letter case are kept, so "a/../b" differs from "b".
[[nodiscard]] std::filesystem::path tidy(const std::string& folder)
{
    std::filesystem::path result;
    for (const auto& part : std::filesystem::path(withSlashes(folder))) {
        if (part != "." && !part.empty()) {
            result /= part;
        }
    }
    return result;
}

[[nodiscard]] bool hasParentName(const std::filesystem::path& path)
{
    return std::any_of(path.begin(), path.end(), [](const auto& part) { return part == ".."; });
}

[[nodiscard]] char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

// fullPath is set when the value holds a separator, and safe needs a value that is not empty and
// has no ".." piece. An absolute value is kept; any other is joined to dir, e.g. dir "D\X" and
// "A.DEV" give "D/X/A.DEV".
DevicePath resolveDevicePath(const std::string& dir, const std::string& value)
{
    DevicePath result;
    const std::filesystem::path written(withSlashes(value));
    result.fullPath = value.find_first_of("\\/") != std::string::npos;
    result.safe = !hasParentName(written) && !value.empty();
    result.path = written.is_absolute() ? written : std::filesystem::path(withSlashes(dir)) / written;
    return result;
}

bool sameFolder(const std::string& left, const std::string& right)
{
    return tidy(left) == tidy(right);
}

// Lengths must match; letters are then folded in ASCII only.
bool equalNoCase(std::string_view left, std::string_view right)
{
    return left.size() == right.size() && std::equal(left.begin(), left.end(), right.begin(),
                                                     [](char a, char b) { return lower(a) == lower(b); });
}

std::string DeviceRegistry::seriesKeyPath(const std::string& series, std::string_view suffix)
{
    return std::string(devicesKey) + "\\" + series + std::string(suffix);
}

std::optional<std::string> DeviceRegistry::rootDir()
{
    std::string root;
    const RegistryStatus code = store_.readValue(hive_, settingsKey, "RootDir", root);
    if (code != RegistryStatus::ok || root.empty()) {
        return std::nullopt;
    }
    return root;
}

std::vector<SeriesKey> DeviceRegistry::seriesKeys()
{
    std::vector<SeriesKey> found;
    std::vector<std::string> names;
    if (store_.subkeys(hive_, devicesKey, names) != RegistryStatus::ok) {
        return found;
    }
    for (const auto& name : names) {
        const auto dot = name.find('.');
        // The part from the first dot must be ".DEV" in any case: "abc.dev" gives series "abc",
        // while "ABC.PM" and "A.B.DEV" are skipped.
        if (dot == std::string::npos || !equalNoCase(std::string_view(name).substr(dot), ".DEV")) {
            continue;
        }
        SeriesKey key{name.substr(0, dot), {}, {}};
        std::vector<platform::RegistryValue> values;
        const std::string path = std::string(devicesKey) + "\\" + name;
        if (store_.values(hive_, path, values) != RegistryStatus::ok) {
            // A subkey whose values cannot be read ends the scan, which returns the series found
            // before it.
            break;
        }
        for (auto& value : values) {
            // "Dir" in any case is the series folder; every other value is a device.
            if (equalNoCase(value.name, "Dir")) {
                key.dir = value.data;
            } else {
                key.devices.push_back({std::move(value.name), std::move(value.data)});
            }
        }
        found.push_back(std::move(key));
    }
    return found;
}

RegistryStatus DeviceRegistry::ensureSeries(const std::string& series, const std::string& defaultDir,
                                            std::string& dir)
{
    // An existing non-empty Dir is returned as it is; otherwise defaultDir is written and handed
    // back through dir, even when the write fails.
    const std::string key = seriesKeyPath(series, ".DEV");
    RegistryStatus code = store_.readValue(hive_, key, "Dir", dir);
    if (code == RegistryStatus::ok && !dir.empty()) {
        return code;
    }
    dir = defaultDir;
    code = store_.writeValue(hive_, key, "Dir", dir);
    return code;
}

RegistryStatus DeviceRegistry::setDir(const std::string& series, const std::string& dir)
{
    return store_.writeValue(hive_, seriesKeyPath(series, ".DEV"), "Dir", dir);
}

RegistryStatus DeviceRegistry::registerDevice(const std::string& series, const std::string& device,
                                              const std::string& value)
{
    // The order is the device value, then the .PM key's Dev, each stopping on failure; Name is
    // written only when it is not found, and any other read error returns the Dev write's status.
    RegistryStatus code = store_.writeValue(hive_, seriesKeyPath(series, ".DEV"), device, value);
    if (code != RegistryStatus::ok) {
        return code;
    }
    const std::string pm = seriesKeyPath(series, ".PM");
    code = store_.writeValue(hive_, pm, "Dev", series + ".DEV");
    if (code != RegistryStatus::ok) {
        return code;
    }
    std::string name;
    if (store_.readValue(hive_, pm, "Name", name) == RegistryStatus::notFound) {
        code = store_.writeValue(hive_, pm, "Name", series + " Series");
    }
    return code;
}

RegistryStatus DeviceRegistry::unregisterDevice(const std::string& series, const std::string& device)
{
    return store_.deleteValue(hive_, seriesKeyPath(series, ".DEV"), device);
}

} // namespace torv::zarlin
