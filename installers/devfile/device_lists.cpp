/*
 * Builds the rows of the device lists: the registered devices, the devices named in a legacy
 * ZEVDEV.INI document, and the device files in a folder. Every registered device gets a row, with
 * version and series taken from the file when it is a device file. Legacy and folder rows appear
 * only for recognised device files that are not already registered. Legacy entries are matched by
 * list key, and folder entries by folder and file name.
 */
#include "installers/devfile/device_lists.h"

#include "installers/devfile/device_header.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fnmatch.h>

namespace torv::zarlin {
namespace {

[[nodiscard]] bool registeredIn(const std::vector<SeriesKey>& seriesKeys, const std::filesystem::path& folder,
                                const std::string& name)
{
    // A file counts as registered when a series key whose folder matches by sameFolder lists a
    // device whose value matches the name by equalNoCase.
    return std::any_of(seriesKeys.begin(), seriesKeys.end(), [&](const SeriesKey& key) {
        return sameFolder(key.dir, folder.string()) &&
               std::any_of(key.devices.begin(), key.devices.end(),
                           [&](const RegisteredDevice& device) { return equalNoCase(device.value, name); });
    });
}

} // namespace

std::string listKey(const std::string& series, const std::string& device)
{
    std::string key = series;
    // Short series names are padded with blanks to five characters so the separators line up;
    // longer ones stay whole. Example: "AB" and "X" give "AB    - X".
    if (key.size() < 5) {
        key.resize(5, ' ');
    }
    return key + " - " + device;
}

RegistryListing listRegistry(DeviceRegistry& registry, const SeriesTable& table)
{
    RegistryListing listing;
    for (const auto& key : registry.seriesKeys()) {
        // Each folder is kept once, in the order it is first met.
        if (std::find(listing.folders.begin(), listing.folders.end(), key.dir) == listing.folders.end()) {
            listing.folders.push_back(key.dir);
        }
        for (const auto& device : key.devices) {
            RegistryRow row;
            row.device = device.name;
            row.seriesKey = key.series;
            row.value = device.value;
            row.path = resolveDevicePath(key.dir, device.value);
            row.directory = row.path.path.parent_path().string();
            if (auto file = readDeviceFile(row.path.path, table)) {
                row.version = versionText(file->header.version, DigitCase::lower);
                row.series = file->seriesName;
            } else {
                // A value that is not a readable device file still gets a row, with noVersion and
                // the key's own series name.
                row.version = noVersion;
                row.series = key.series;
            }
            // keys and rows grow together, so index i of one matches index i of the other.
            listing.keys.push_back(listKey(key.series, device.name));
            listing.rows.push_back(std::move(row));
        }
    }
    return listing;
}

std::vector<SourceRow> listLegacy(const platform::ProfileDocument& zevdev, std::string_view filter,
                                  const std::vector<std::string>& registered, const SeriesTable& table)
{
    std::vector<SourceRow> rows;
    for (auto& entry : readLegacyDevices(zevdev, filter)) {
        const std::string key = listKey(entry.series, entry.device);
        // Entries whose list key is already among the registered keys, ignoring case, are left
        // out.
        if (std::any_of(registered.begin(), registered.end(),
                        [&](const std::string& known) { return equalNoCase(known, key); })) {
            continue;
        }
        const DevicePath path = resolveDevicePath(entry.dir, entry.file);
        auto file = readDeviceFile(path.path, table);
        if (!file) {
            continue;
        }
        rows.push_back({file->header.deviceName, versionText(file->header.version, DigitCase::lower),
                        file->seriesName, path.path.string(), path.path, std::move(entry)});
    }
    return rows;
}

std::vector<SourceRow> listFolder(const std::filesystem::path& folder, const std::string& pattern,
                                  const std::vector<SeriesKey>& seriesKeys, const SeriesTable& table)
{
    std::vector<std::string> names;
    std::error_code error;
    // A listing error ends the scan and keeps the names gathered so far; FNM_CASEFOLD makes the
    // pattern match ignore case.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0) {
            names.push_back(name);
        }
    }
    // Sorting gives the rows a fixed name order, since directory order is unspecified.
    std::sort(names.begin(), names.end());
    std::vector<SourceRow> rows;
    for (const auto& name : names) {
        if (registeredIn(seriesKeys, folder, name)) {
            continue;
        }
        if (auto file = readDeviceFile(folder / name, table)) {
            rows.push_back({file->header.deviceName, versionText(file->header.version, DigitCase::lower),
                            file->seriesName, name, folder / name, std::nullopt});
        }
    }
    return rows;
}

} // namespace torv::zarlin
