// The header that starts each run in the --log file: when, which program,
// the command line, the input files with their checksums and the ports with
// the USB serial number of their adapter, so that a log tells later exactly
// what was run on which unit.
#pragma once

#include "frontend/port_list.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace torv::cli {

struct LogPort {
    std::string label;  // "COM1", or the path given
    std::string device; // the device file behind it; empty when unknown
    std::string usbSerial;
};

struct RunFacts {
    std::string commandLine;
    std::string prmPath; // empty: none
    std::optional<uint32_t> prmCrc;
    std::string loadPath; // empty: none
    std::optional<uint16_t> loadChecksum;
    std::vector<LogPort> ports;
};

// The header lines, in the order the facts are listed.
[[nodiscard]] std::vector<std::string> logHeader(const RunFacts& facts);

// The arguments as a shell would take them back (quoted where needed).
[[nodiscard]] std::string commandLineText(int argc, const char* const* argv);

// CRC-32 (the zlib one) of the file's bytes; nothing when it cannot be read.
[[nodiscard]] std::optional<uint32_t> fileCrc32(const std::string& path);

// The port's device file and the serial number of its USB adapter from
// sysfs (empty when it has none).
[[nodiscard]] LogPort logPortOf(const std::string& label, const std::string& device,
                                const frontend::SystemRoots& roots);

} // namespace torv::cli
