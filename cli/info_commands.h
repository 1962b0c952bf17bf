// The commands that need no device: prm-info, hex-info and ports.
#pragma once

#include "cli/output.h"
#include "control/torvctl.h"
#include "frontend/input_format.h"
#include "frontend/port_list.h"

#include <optional>
#include <string>

namespace torv::cli {

using frontend::listPorts;
using frontend::PortEntry;
using frontend::SystemRoots;
using frontend::UsbDetails;
using platform::PortMap;
using platform::PortSource;

// The PRM record's fields and the results of both checks; exit status 0
// when the file is usable, 2 when it cannot be read or fails a check.
int showPrmInfo(const std::string& path, Output& output);

// What hex-info shows beyond the file itself: with a range (which needs the
// PRM file for its addresses), the checksum the device would report for
// this file over that range.
struct HexInfoRange {
    std::string prmPath;
    std::string range; // as --range takes it
};

// The load file's range, image, checksum and file time; with a dump path,
// writes imageLength bytes from imageStart to that file.
int showHexInfo(const std::string& path, const frontend::InputSpec& spec, const std::string& dumpPath,
                Output& output, const std::optional<HexInfoRange>& range = std::nullopt);

// Writes imageLength bytes of the image from imageStart; addresses beyond
// the 2 MiB image (imageLength reaches up to 255 bytes past the last data
// byte) are written as 0xFF, never read.
bool dumpImage(const LoadImage& image, const std::string& dumpPath, std::string& error);

int showPorts(const PortMap& map, const SystemRoots& roots, Output& output);

} // namespace torv::cli
