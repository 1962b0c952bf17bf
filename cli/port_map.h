// COM port numbers and device files, as the control library maps them:
//   1. when TORV_PORT_DIR is set: $TORV_PORT_DIR/COM<n>, and nothing else;
//   2. ${XDG_CONFIG_HOME:-~/.config}/torv/ports/COM<n> when it exists;
//   3. COM1-32 /dev/ttyS0-31, COM33-64 /dev/ttyUSB0-31, COM65-96 /dev/ttyACM0-31.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torv::cli {

struct PortMap {
    std::optional<std::string> portDir; // TORV_PORT_DIR
    std::string configDir;              // the user's map folder (may not exist)
    std::string devRoot = "/dev";       // where the built-in table's devices live
};

enum class PortSource { PortDir, ConfigMap, BuiltIn, None };

struct PortLocation {
    PortSource source = PortSource::None;
    std::string path; // the map entry or the built-in device file
};

PortMap portMapFromEnvironment();

// Where COM n leads; source None when nothing maps it.
PortLocation locatePort(const PortMap& map, unsigned number);

// The built-in table's device name of COM n ("ttyUSB0"), or empty.
std::string builtInDeviceName(unsigned number);

// n for a file name "COM<n>" (n >= 1), else nullopt.
std::optional<unsigned> comNumberOfName(std::string_view name);

// The COM numbers of the map entries in a folder, sorted.
std::vector<unsigned> comNumbersIn(const std::string& folder);

// A private port folder for this run (mkdtemp): COM<n> symlinks to device
// files. Removed with its links when the object goes.
class PrivatePortDir {
public:
    PrivatePortDir() = default;
    ~PrivatePortDir();
    PrivatePortDir(const PrivatePortDir&) = delete;
    PrivatePortDir& operator=(const PrivatePortDir&) = delete;

    bool create(std::string& error);
    bool link(unsigned number, const std::string& device, std::string& error);
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::vector<std::string> links_;
};

} // namespace torv::cli
