#include "cli/command_table.h"

#include <array>

namespace torv::cli
{

namespace
{

constexpr std::array<CommandInfo, 12> kCommands{{
    {Command::Blank, "blank", "blank check of the selected range", true, LoadFileUse::None, true},
    {Command::Erase, "erase", "erase the selected range (blank check first with option blank)", true,
     LoadFileUse::None, true},
    {Command::Program, "program", "program LOADFILE, then verify/checksum/security by the options", true,
     LoadFileUse::Required, true},
    {Command::Verify, "verify", "compare the flash with LOADFILE", true, LoadFileUse::Required, true},
    {Command::Checksum, "checksum", "read the device's checksum of the selected range", true,
     LoadFileUse::Optional, true},
    {Command::Security, "security", "write the security flags (see --security)", true, LoadFileUse::None,
     false},
    {Command::Epv, "epv", "autoprocedure: blank check or erase, program, then by the options", true,
     LoadFileUse::Required, true},
    {Command::Signature, "signature", "read and show the device's signature and firmware version", true,
     LoadFileUse::None, false},
    {Command::GetSecurity, "get-security", "read the device's security byte and show its protections", true,
     LoadFileUse::None, false},
    {Command::PrmInfo, "prm-info", "show a PRM file's fields and the results of its checks", false,
     LoadFileUse::None, false},
    {Command::HexInfo, "hex-info", "show a load file's range, image and checksum (--dump writes the image)",
     false, LoadFileUse::Required, false},
    {Command::Ports, "ports", "list the serial ports (COM numbers) with their devices", false,
     LoadFileUse::None, false},
}};

} // namespace

std::span<const CommandInfo> commandTable()
{
    return kCommands;
}

const CommandInfo& commandInfo(Command command)
{
    for (const CommandInfo& info : kCommands) {
        if (info.command == command) {
            return info;
        }
    }
    return kCommands.front(); // unreachable: every command is in the table
}

std::optional<Command> commandByName(std::string_view name)
{
    for (const CommandInfo& info : kCommands) {
        if (info.name == name) {
            return info.command;
        }
    }
    return std::nullopt;
}

} // namespace torv::cli
