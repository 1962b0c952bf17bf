// torv-cli's command line: the options as typed, and the parsers of the
// option values that need more than a number.
#pragma once

#include "cli/command_table.h"
#include "frontend/input_format.h"
#include "frontend/setup_defaults.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace torv::cli {

struct CliOptions {
    Command command = Command::Ports;
    std::string prmPath;            // --prm
    std::vector<std::string> ports; // --port, repeatable (gang programming)
    std::optional<double> frequency;
    std::optional<double> multiplyRate;
    std::optional<std::string> range;
    std::optional<std::string> commandOptions;
    std::optional<std::string> securityFlags;
    std::string logPath;
    bool json = false;
    bool quiet = false;
    bool dryRun = false;               // resolve and print, touch no port
    bool verbose = false;              // -v: the frames sent and received
    std::string profile;               // --profile: a section of the profile file
    std::set<std::string> fromProfile; // the options that the profile gave ("--freq")
    std::string fileArgument;          // LOADFILE, or PRMFILE of prm-info
    std::string dumpPath;              // hex-info --dump
    frontend::InputSpec input;         // --format, --offset: how the load file is read
};

struct ParseResult {
    std::optional<CliOptions> options; // empty: stop with exitStatus
    int exitStatus = 0;
};

// Parses argv. --help prints the help to `out` and stops with 0; a usage
// error prints its cause to `err` and stops with 2. (--version is answered
// before parsing: versionRequested.)
ParseResult parseCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// True when `flag` is among the arguments before a "--".
[[nodiscard]] bool flagGiven(int argc, const char* const* argv, std::string_view flag);

// "blank,verify,security,checksum" (any subset, any order, or "none") into
// the command-option bits; nullopt with `error` set for an unknown name.
std::optional<uint8_t> parseCommandOptions(std::string_view text, std::string& error);

// "chip-erase,block-erase,program,boot-block" (or "none") into the
// securityFlags bits of DeviceSetup.
std::optional<uint8_t> parseSecurityFlags(std::string_view text, std::string& error);

// The bits as the lists above name them ("blank,verify"), or "none".
[[nodiscard]] std::string commandOptionNames(uint8_t bits);
[[nodiscard]] std::string securityFlagNames(uint8_t bits);

// --range: "chip", "block", "block:S-E", "block:S", "area", "area:S-E".
// Without numbers the PRM file's default blocks are used.
using RangeArgument = frontend::RangeRequest;
std::optional<RangeArgument> parseRange(std::string_view text, std::string& error);

// --range file: the blocks that the load file's data covers, known once the
// file has been read.
inline constexpr std::string_view kRangeFile = "file";
[[nodiscard]] bool rangeFromFile(const CliOptions& options);

using frontend::kRangeArea;

} // namespace torv::cli
