// The commands of torv-cli and what each one needs.
#pragma once

#include "frontend/device_command.h"

#include <optional>
#include <span>
#include <string_view>

namespace torv::cli {

enum class Command {
    Blank,
    Erase,
    Program,
    Verify,
    Checksum,
    Security,
    Epv,
    Signature,
    GetSecurity,
    PrmInfo,
    HexInfo,
    Ports,
};

enum class LoadFileUse { None, Optional, Required };

struct CommandInfo {
    Command command;
    std::string_view name;    // as typed on the command line
    std::string_view summary; // one line for --help
    bool device;              // talks to the programmer (needs --prm and --port)
    LoadFileUse loadFile;     // takes a load file after the command
    bool usesRange;           // passes a RangeSelection to the library
};

std::span<const CommandInfo> commandTable();
const CommandInfo& commandInfo(Command command);
std::optional<Command> commandByName(std::string_view name);

// The device command a command runs; nullopt for a command without a device.
[[nodiscard]] std::optional<frontend::DeviceCommand> deviceCommandOf(Command command);

} // namespace torv::cli
