/*
 * Holds the fixed table of the twelve CLI commands, each with its typed name, its help summary,
 * whether it talks to the programmer, how it uses a load file and whether it passes a range. The
 * lookups by Command and by name scan this table in order. deviceCommandOf maps the nine commands
 * marked as device commands to their frontend counterparts and gives nullopt for prm-info,
 * hex-info and ports.
 */
#include "cli/command_table.h"

#include <array>

namespace torv::cli {

namespace {

// The array size must equal the number of entries. The entry order is the order callers see
// through commandTable. Each entry's fields are command, name, summary, device, loadFile,
// usesRange.
constexpr std::array<CommandInfo, 12> kCommands{{
    {Command::Blank, "blank", "blank check of the selected range", true, LoadFileUse::Optional, true},
    {Command::Erase, "erase", "erase the range (option blank: check first)", true, LoadFileUse::Optional,
     true},
    {Command::Program, "program", "program LOADFILE, then by the options", true, LoadFileUse::Required, true},
    {Command::Verify, "verify", "compare the flash with LOADFILE", true, LoadFileUse::Required, true},
    {Command::Checksum, "checksum", "the device's checksum of the range", true, LoadFileUse::Optional, true},
    {Command::Security, "security", "write the security flags (see --security)", true, LoadFileUse::None,
     false},
    {Command::Epv, "epv", "autoprocedure: erase if not blank, program", true, LoadFileUse::Required, true},
    {Command::Signature, "signature", "show the signature and firmware version", true, LoadFileUse::None,
     false},
    {Command::GetSecurity, "get-security", "show the security byte and its protections", true,
     LoadFileUse::None, false},
    {Command::PrmInfo, "prm-info", "show PRMFILE's fields and checks (no device)", false, LoadFileUse::None,
     false},
    {Command::HexInfo, "hex-info", "show LOADFILE's range, checksum; --dump FILE", false,
     LoadFileUse::Required, false},
    {Command::Ports, "ports", "list the serial ports with their devices", false, LoadFileUse::None, false},
}};

} // namespace

// The span views static storage, so it stays valid for the whole program.
std::span<const CommandInfo> commandTable()
{
    return kCommands;
}

const CommandInfo& commandInfo(Command command)
{
    // A linear scan, which is cheap with twelve entries; the first entry whose command matches
    // wins.
    for (const CommandInfo& info : kCommands) {
        if (info.command == command) {
            return info;
        }
    }
    // Falling back to the first (blank) entry keeps the returned reference valid even for a value
    // outside the enum.
    return kCommands.front(); // unreachable: every command is in the table
}

std::optional<Command> commandByName(std::string_view name)
{
    // Compares the whole name exactly and case-sensitively, so "Erase" or "era" gives nullopt.
    for (const CommandInfo& info : kCommands) {
        if (info.name == name) {
            return info.command;
        }
    }
    return std::nullopt;
}

std::optional<frontend::DeviceCommand> deviceCommandOf(Command command)
{
    using frontend::DeviceCommand;
    // The switch has no default, so a new enumerator left out can draw a compiler warning; the
    // return after it covers out-of-range values.
    switch (command) {
    case Command::Blank:
        return DeviceCommand::Blank;
    case Command::Erase:
        return DeviceCommand::Erase;
    case Command::Program:
        return DeviceCommand::Program;
    case Command::Verify:
        return DeviceCommand::Verify;
    case Command::Checksum:
        return DeviceCommand::Checksum;
    case Command::Security:
        return DeviceCommand::Security;
    case Command::Epv:
        return DeviceCommand::Epv;
    case Command::Signature:
        return DeviceCommand::Signature;
    case Command::GetSecurity:
        return DeviceCommand::GetSecurity;
    case Command::PrmInfo:
    case Command::HexInfo:
    case Command::Ports:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace torv::cli
