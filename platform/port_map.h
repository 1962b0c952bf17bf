// The port map: which device file stands for COM port n. One map for the
// control library (which opens the port) and the front ends (which list the
// ports and plan --port arguments), first match wins:
//   1. TORV_PORT_DIR set to a folder: $TORV_PORT_DIR/COM<n>, and nothing else;
//   2. ${XDG_CONFIG_HOME:-~/.config}/torv/ports/COM<n> when that entry exists
//      (even as a dangling link: the open then names the missing device);
//   3. the built-in table: COM1-32 /dev/ttyS0-31, COM33-64 /dev/ttyUSB0-31,
//      COM65-96 /dev/ttyACM0-31.
// A variable set to an empty value counts as unset (TORV_PORT_DIR="" gives
// the user's map and the built-in table, never "/COM<n>"), and a relative
// XDG_CONFIG_HOME is ignored, as the base-directory rules ask.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torv::platform {

struct PortMap {
    std::optional<std::string> portDir; // TORV_PORT_DIR
    std::string configDir;              // the user's map folder (may not exist); empty: none
    std::string devRoot = "/dev";       // where the built-in table's devices live
};

enum class PortSource { PortDir, ConfigMap, BuiltIn, None };

struct PortLocation {
    PortSource source = PortSource::None;
    std::string path; // the map entry or the built-in device file; empty with None
};

// The highest COM number of the built-in table.
inline constexpr unsigned kBuiltInPortCount = 96;

[[nodiscard]] PortMap portMapFromEnvironment();

// Where COM n leads; source None when nothing maps it (always for n = 0).
[[nodiscard]] PortLocation locatePort(const PortMap& map, unsigned number);

// The device file of COM n by the map of this process's environment; empty
// when the number maps to nothing.
[[nodiscard]] std::string portDevicePath(unsigned number);

// The built-in table's device name of COM n ("ttyUSB0"), or empty.
[[nodiscard]] std::string builtInDeviceName(unsigned number);

// n for a file name "COM<n>" (n >= 1, no leading zero), else nullopt.
[[nodiscard]] std::optional<unsigned> comNumberOfName(std::string_view name);

// The COM numbers of the map entries in a folder, sorted; empty when the
// folder cannot be read.
[[nodiscard]] std::vector<unsigned> comNumbersIn(const std::string& folder);

} // namespace torv::platform
