// The serial ports of this machine by COM number: every number whose device
// exists and is a real serial port (or a map entry), with USB details from
// sysfs and the stable /dev/serial/by-id name.
#pragma once

#include "platform/port_map.h"

#include <optional>
#include <string>
#include <vector>

namespace torv::frontend {

using platform::PortMap;
using platform::PortSource;

struct SystemRoots {
    std::string sys = "/sys";
    std::string dev = "/dev";
};

struct UsbDetails {
    std::string vendorId;  // idVendor, 4 hex digits
    std::string productId; // idProduct
    std::string manufacturer;
    std::string product;
    std::string serial;
};

struct PortEntry {
    unsigned number = 0;
    PortSource source = PortSource::None;
    std::string mapPath; // the map entry or the built-in device file
    std::string device;  // the device file, symlinks resolved
    std::optional<UsbDetails> usb;
    std::string byId; // /dev/serial/by-id/... or empty
};

[[nodiscard]] std::vector<PortEntry> listPorts(const PortMap& map, const SystemRoots& roots);

// True when sysfs shows a device behind the tty (not a virtual console or a
// pseudo-terminal) and, for a UART, a known UART type.
[[nodiscard]] bool isRealSerialPort(const std::string& ttyName, const SystemRoots& roots);
[[nodiscard]] std::optional<UsbDetails> usbDetailsOf(const std::string& ttyName, const SystemRoots& roots);
[[nodiscard]] std::string byIdNameOf(const std::string& device, const SystemRoots& roots);

// The device file behind a path, symlinks resolved; the path itself when it
// does not resolve.
[[nodiscard]] std::string resolvedPath(const std::string& path);

} // namespace torv::frontend
