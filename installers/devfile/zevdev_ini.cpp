/*
 * Reads device entries from a ZEVDEV.INI profile document and locates that file in a folder.
 * Series sections are visited by number until one is missing. Each series is filtered by short
 * name, and every non-comment key of its device section becomes one LegacyDevice carrying the
 * section's Dir.
 */
#include "installers/devfile/zevdev_ini.h"

#include "installers/devfile/registry_layout.h"
#include "platform/files/file_lookup.h"

namespace torv::zarlin {

std::vector<LegacyDevice> readLegacyDevices(const platform::ProfileDocument& zevdev, std::string_view filter)
{
    std::vector<LegacyDevice> found;
    const bool all = filter.empty() || filter == "*";
    for (int number = 1;; ++number) {
        const std::string section = zevdev.text("ProjectManager", "Series" + std::to_string(number), "");
        if (section.empty()) {
            break;
        }
        // The short name is the text before the first dot, or all of it when there is no dot:
        // "ABC.PM" gives "ABC".
        const std::string shortName = section.substr(0, section.find('.'));
        // A series that does not match or lacks Name is skipped without ending the scan; only an
        // empty SeriesN value ends it.
        if ((!all && !equalNoCase(shortName, filter)) || zevdev.text(section, "Name", "").empty()) {
            continue;
        }
        const std::string deviceSection = zevdev.text(section, "Dev", "");
        if (deviceSection.empty()) {
            continue;
        }
        const std::string dir = zevdev.text(deviceSection, "Dir", "");
        for (const auto& key : zevdev.keys(deviceSection)) {
            // Dir shares the section with the device lines but is a setting, so it is excluded, in
            // any case, along with empty and ";" keys.
            if (key.empty() || key.front() == ';' || equalNoCase(key, "Dir")) {
                continue;
            }
            found.push_back({shortName, deviceSection, dir, key, zevdev.text(deviceSection, key, "")});
        }
    }
    return found;
}

std::filesystem::path zevdevPath(const std::filesystem::path& windowsFolder)
{
    // The file name is looked up in any case. When it is absent, the upper-case name under the
    // folder is returned, so callers always get a path.
    return platform::findFileAnyCase(windowsFolder, "ZEVDEV.INI").value_or(windowsFolder / "ZEVDEV.INI");
}

} // namespace torv::zarlin
