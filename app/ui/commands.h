// torv's commands: their menu texts, prompts (status-bar text, then the
// tool tip after the line break) and accelerators. The texts are marked for
// translation in the context "torv::ui::Commands".
#pragma once

#include "app/controller/programmer_controller.h"

#include <optional>
#include <span>

namespace torv::ui {

enum class Command {
    Load,
    Quit,
    Blank,
    Erase,
    Program,
    Verify,
    Security,
    Checksum,
    Epv,
    Signature,
    GetSecurity,
    Setup,
    Connect,
    ViewToolbar,
    ViewStatusBar,
    About,
};

struct CommandInfo {
    Command command;
    const char* objectName; // the action's object name
    const char* menuText;   // with its mnemonic
    const char* prompt;     // "status text\ntool tip", or empty
    const char* shortcut;   // portable key sequence, or empty
};

inline constexpr const char* kCommandContext = "torv::ui::Commands";

[[nodiscard]] std::span<const CommandInfo> commandTable();
[[nodiscard]] const CommandInfo& commandInfo(Command command);
// The device command that the core runs for a menu command, if it is one.
[[nodiscard]] std::optional<app::PendingCommand> deviceCommand(Command command);

// A menu entry: a command, or a separator when `command` is empty.
struct MenuEntry {
    std::optional<Command> command;
};
struct MenuInfo {
    const char* title; // with its mnemonic
    std::span<const MenuEntry> entries;
};
[[nodiscard]] std::span<const MenuInfo> menuTable();
// The toolbar, in order; empty entries are separators.
[[nodiscard]] std::span<const MenuEntry> toolbarTable();

} // namespace torv::ui
