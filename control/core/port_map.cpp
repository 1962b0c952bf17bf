// The port map: which device file stands for COM port n.
#include "control/core/serial_link.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace torv {
namespace {

constexpr unsigned kTableSize = 32;

// A variable that is set to a non-empty value, else nullptr.
const char* envValue(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

std::string comName(unsigned port)
{
    return "COM" + std::to_string(port);
}

// ${XDG_CONFIG_HOME:-~/.config}/torv/ports; empty when neither is usable. A
// relative XDG_CONFIG_HOME is ignored, as the base-directory rules ask.
std::string configPortDir()
{
    const char* config = envValue("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/')
        return std::string(config) + "/torv/ports";
    const char* home = envValue("HOME");
    if (home == nullptr)
        return {};
    return std::string(home) + "/.config/torv/ports";
}

// A map entry counts when the name exists at all, even as a dangling link:
// the open then reports the missing device instead of silently falling back
// to the built-in table.
bool entryExists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

std::string builtInDevice(unsigned port)
{
    static constexpr const char* kFamilies[] = {"/dev/ttyS", "/dev/ttyUSB", "/dev/ttyACM"};
    unsigned index = port - 1;
    unsigned family = index / kTableSize;
    if (family >= std::size(kFamilies))
        return {};
    return kFamilies[family] + std::to_string(index % kTableSize);
}

} // namespace

std::string portDevicePath(unsigned port)
{
    if (port == 0)
        return {};
    if (const char* dir = envValue("TORV_PORT_DIR"))
        return std::string(dir) + "/" + comName(port);
    std::string configDir = configPortDir();
    if (!configDir.empty()) {
        std::string entry = configDir + "/" + comName(port);
        if (entryExists(entry))
            return entry;
    }
    return builtInDevice(port);
}

} // namespace torv
