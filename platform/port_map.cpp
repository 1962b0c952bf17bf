/*
 * Maps COM port numbers to device file paths through three tiers: an override folder, the user's
 * map folder and a fixed table of serial device names. It also lists the COM entries a folder
 * holds. portMapFromEnvironment captures the environment in a PortMap, locatePort applies the
 * tiers to that map, and portDevicePath combines the two for a single lookup.
 */
#include "platform/port_map.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>

namespace torv::platform {

namespace {

// Each device family in the built-in table covers 32 COM numbers.
constexpr unsigned kFamilySize = 32;

// A variable that is set to a non-empty value, else nullptr.
const char* envValue(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// ${XDG_CONFIG_HOME:-~/.config}/torv/ports; empty when neither is usable.
std::string configPortDir()
{
    const char* config = envValue("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is skipped in favour of $HOME/.config.
    if (config != nullptr && config[0] == '/') {
        return std::string(config) + "/torv/ports";
    }
    const char* home = envValue("HOME");
    if (home == nullptr) {
        return {};
    }
    return std::string(home) + "/.config/torv/ports";
}

bool entryExists(const std::string& path)
{
    struct stat info {};
    // lstat does not follow links, so a link whose target is missing still counts as a map entry.
    return ::lstat(path.c_str(), &info) == 0;
}

std::string comName(unsigned number)
{
    return "COM" + std::to_string(number);
}

} // namespace

PortMap portMapFromEnvironment()
{
    PortMap map;
    if (const char* dir = envValue("TORV_PORT_DIR")) {
        map.portDir = dir;
    }
    map.configDir = configPortDir();
    return map;
}

std::string builtInDeviceName(unsigned number)
{
    static constexpr const char* kFamilies[] = {"ttyS", "ttyUSB", "ttyACM"};
    if (number < 1 || number > kBuiltInPortCount) {
        return {};
    }
    unsigned index = number - 1;
    // Example: COM40 gives index 39, family 39/32 = 1 (ttyUSB) and device 39%32 = 7, so "ttyUSB7";
    // COM96 gives "ttyACM31".
    return kFamilies[index / kFamilySize] + std::to_string(index % kFamilySize);
}

PortLocation locatePort(const PortMap& map, unsigned number)
{
    if (number == 0) {
        return {};
    }
    if (map.portDir) {
        // With portDir set, the path is returned whether or not the entry exists, and no other
        // tier is tried.
        return {PortSource::PortDir, *map.portDir + "/" + comName(number)};
    }
    if (!map.configDir.empty()) {
        std::string entry = map.configDir + "/" + comName(number);
        if (entryExists(entry)) {
            return {PortSource::ConfigMap, entry};
        }
    }
    std::string device = builtInDeviceName(number);
    if (device.empty()) {
        return {};
    }
    return {PortSource::BuiltIn, map.devRoot + "/" + device};
}

std::string portDevicePath(unsigned number)
{
    return locatePort(portMapFromEnvironment(), number).path;
}

std::optional<unsigned> comNumberOfName(std::string_view name)
{
    // The prefix is matched with its case, so "com3" is not an entry.
    if (name.size() < 4 || name.substr(0, 3) != "COM") {
        return std::nullopt;
    }
    unsigned number = 0;
    const char* first = name.data() + 3;
    const char* last = name.data() + name.size();
    auto [end, ec] = std::from_chars(first, last, number);
    // Rejects trailing text ("COM3a"), numbers too large for unsigned, COM0 and leading zeros
    // ("COM07"), so each number has exactly one name.
    if (ec != std::errc() || end != last || number == 0 || *first == '0') {
        return std::nullopt;
    }
    return number;
}

std::vector<unsigned> comNumbersIn(const std::string& folder)
{
    std::vector<unsigned> numbers;
    if (folder.empty()) {
        return numbers;
    }
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return numbers;
    }
    while (const dirent* entry = ::readdir(dir)) {
        // Entries such as "." or "README" are skipped because they name no number.
        if (std::optional<unsigned> number = comNumberOfName(entry->d_name)) {
            numbers.push_back(*number);
        }
    }
    ::closedir(dir);
    // Sorting is numeric, so COM10 follows COM9 whatever order readdir returns.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

} // namespace torv::platform
