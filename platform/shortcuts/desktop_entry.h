// Start-menu shortcuts as desktop entries: <programs folder>/<group>/<name>.desktop
// with Type=Application, Name = the shortcut name and Exec = the target and
// its arguments, quoted by the desktop-entry rules. Thread-safe; files are
// written atomically.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace torv::platform {

struct Shortcut {
    std::string group;                  // folder below the programs folder
    std::string name;                   // shortcut name (also the file name)
    std::filesystem::path target;       // the program
    std::vector<std::string> arguments; // its arguments
    std::filesystem::path folder;       // working folder (Path=), may be empty
    std::string icon;                   // icon name or path, may be empty
};

// The Exec value for a program and its arguments: each argument holding a
// blank, a quote or another reserved character is quoted, "%" is doubled,
// and the whole is escaped as a desktop-entry string.
[[nodiscard]] std::string desktopExec(const std::filesystem::path& target,
                                      const std::vector<std::string>& arguments);

// The entry's file text.
[[nodiscard]] std::string desktopEntryText(const Shortcut& shortcut);

// Writes the shortcut into `programsFolder` (see programsMenuFolder()).
// Refuses (false) a group or name that is empty, ".", "..", holds "/" or a
// line break; nothing is written then.
[[nodiscard]] bool createShortcut(const std::filesystem::path& programsFolder, const Shortcut& shortcut);
// Removes a shortcut; true when it is gone (also when it never existed).
[[nodiscard]] bool removeShortcut(const std::filesystem::path& programsFolder, std::string_view group,
                                  std::string_view name);

} // namespace torv::platform
