/*
 * Lists usable serial ports by number. Candidate numbers come from the port folder alone, or from
 * the config folder plus the built-in numbers 1..kBuiltInPortCount. Each number is located with
 * platform::locatePort, and numbers with no existing path are dropped. Built-in ports with no real
 * UART behind them are dropped too. Each entry that remains gets USB details from sysfs and a
 * /dev/serial/by-id name. Every sysfs and device lookup runs under roots.sys and roots.dev.
 */
#include "frontend/port_list.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sys/stat.h>

namespace torv::frontend {

namespace {

bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The first line of a small sysfs attribute; nullopt when it cannot be read.
std::optional<std::string> readAttribute(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    if (!file || !std::getline(file, line)) {
        return std::nullopt;
    }
    // Trailing CR and spaces are trimmed so values such as a type of "0" compare exactly.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
        line.pop_back();
    }
    return line;
}

std::string baseName(const std::string& path)
{
    // With no slash, npos + 1 wraps to 0 and the whole string is returned.
    return path.substr(path.find_last_of('/') + 1);
}

std::string parentOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    // "/dev" and a name with no slash both give "/".
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::optional<PortEntry> entryFor(const PortMap& map, const SystemRoots& roots, unsigned number)
{
    platform::PortLocation location = platform::locatePort(map, number);
    if (location.source == PortSource::None || !exists(location.path)) {
        return std::nullopt;
    }
    PortEntry entry;
    entry.number = number;
    entry.source = location.source;
    entry.mapPath = location.path;
    // The mapped path may be a link, so the entry keeps both it and the real device it points to.
    // The tty name comes from the real device.
    entry.device = resolvedPath(location.path);
    std::string tty = baseName(entry.device);
    // Only built-in numbers are checked for real hardware; a mapped port is kept once its path
    // exists.
    if (location.source == PortSource::BuiltIn && !isRealSerialPort(tty, roots)) {
        return std::nullopt;
    }
    entry.usb = usbDetailsOf(tty, roots);
    entry.byId = byIdNameOf(entry.device, roots);
    return entry;
}

} // namespace

bool isRealSerialPort(const std::string& ttyName, const SystemRoots& roots)
{
    std::string classDir = roots.sys + "/class/tty/" + ttyName;
    // A tty with no device link in sysfs is a virtual one and is skipped.
    if (!exists(classDir + "/device")) {
        return false;
    }
    std::optional<std::string> type = readAttribute(classDir + "/type");
    // A missing type attribute counts as a real port.
    return !type || *type != "0"; // UART type 0: no UART behind this port
}

std::optional<UsbDetails> usbDetailsOf(const std::string& ttyName, const SystemRoots& roots)
{
    std::string dir = resolvedPath(roots.sys + "/class/tty/" + ttyName + "/device");
    std::string top = resolvedPath(roots.sys);
    // Walks up from the tty's device folder, at most 8 levels, and stops on leaving the resolved
    // sysfs root. The first folder with idVendor is taken as the USB device, and its other
    // attributes default to empty.
    for (int level = 0; level < 8 && dir.size() > top.size() && dir.compare(0, top.size(), top) == 0;
         ++level) {
        if (std::optional<std::string> vendor = readAttribute(dir + "/idVendor")) {
            UsbDetails usb;
            usb.vendorId = *vendor;
            usb.productId = readAttribute(dir + "/idProduct").value_or("");
            usb.manufacturer = readAttribute(dir + "/manufacturer").value_or("");
            usb.product = readAttribute(dir + "/product").value_or("");
            usb.serial = readAttribute(dir + "/serial").value_or("");
            return usb;
        }
        dir = parentOf(dir);
    }
    return std::nullopt;
}

std::string byIdNameOf(const std::string& device, const SystemRoots& roots)
{
    std::string folder = roots.dev + "/serial/by-id";
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return {};
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        // Each link's resolved target is compared with the device, which entryFor has already
        // resolved.
        if (name != "." && name != ".." && resolvedPath(folder + "/" + name) == device) {
            names.push_back(folder + "/" + name);
        }
    }
    ::closedir(dir);
    // readdir order is unspecified; sorting makes the choice stable when several links point at
    // the same device.
    std::sort(names.begin(), names.end());
    return names.empty() ? std::string() : names.front();
}

std::string resolvedPath(const std::string& path)
{
    char buffer[PATH_MAX];
    // Falls back to the path as given when it cannot be resolved, for example when its target does
    // not exist.
    if (::realpath(path.c_str(), buffer) == nullptr) {
        return path;
    }
    return buffer;
}

std::vector<PortEntry> listPorts(const PortMap& map, const SystemRoots& roots)
{
    // A set removes duplicate numbers and yields them in ascending order, so entries come out
    // sorted by number.
    std::set<unsigned> numbers;
    // With a port folder given, only its numbers are tried and the built-in ones are not added.
    if (map.portDir) {
        for (unsigned number : platform::comNumbersIn(*map.portDir)) {
            numbers.insert(number);
        }
    } else {
        for (unsigned number : platform::comNumbersIn(map.configDir)) {
            numbers.insert(number);
        }
        for (unsigned number = 1; number <= platform::kBuiltInPortCount; ++number) {
            numbers.insert(number);
        }
    }
    std::vector<PortEntry> entries;
    for (unsigned number : numbers) {
        if (std::optional<PortEntry> entry = entryFor(map, roots, number)) {
            entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

} // namespace torv::frontend
