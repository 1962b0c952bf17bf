// --port arguments: COM numbers ("3", "COM3") and device paths. Device paths
// get private COM numbers: a private port folder (mkdtemp) holds a COM<n>
// link for every port of the run, and TORV_PORT_DIR names it for this
// process before the first flash context opens.
#pragma once

#include "cli/private_port_dir.h"
#include "frontend/port_list.h"
#include "platform/port_map.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torv::cli {

using frontend::resolvedPath;
using platform::locatePort;
using platform::PortLocation;
using platform::PortMap;
using platform::PortSource;

struct PortArgument {
    std::optional<unsigned> number; // "3", "COM3" (any case)
    std::string devicePath;         // "/dev/ttyUSB0", "./pty"
};

std::optional<PortArgument> parsePortArgument(std::string_view text, std::string& error);

struct PortTarget {
    std::string label; // how the output names the port: "COM3", or the device path given
    unsigned number = 0;
    std::string device; // the device file behind it, for messages
};

struct PortPlan {
    bool ok = false;
    std::string error;
    std::vector<PortTarget> targets;
    std::unique_ptr<PrivatePortDir> privateDir; // set when a device path was given
};

// Resolves the arguments against the port map. With a device path among
// them, builds the private port folder (the caller sets TORV_PORT_DIR).
PortPlan planPorts(const std::vector<std::string>& arguments, const PortMap& map);

} // namespace torv::cli
