// The folders that stand in for the Windows ones, from the environment.
// Every function reads the environment when called (no caching), returns an
// absolute path and is thread-safe as long as nobody changes the environment
// at the same time.
#pragma once

#include <filesystem>

namespace torv::platform {

// $HOME, else the password database's home folder, else "/".
[[nodiscard]] std::filesystem::path homeFolder();
// ${XDG_CONFIG_HOME:-~/.config}; a relative XDG value is ignored.
[[nodiscard]] std::filesystem::path configHome();
// ${XDG_DATA_HOME:-~/.local/share}; a relative XDG value is ignored.
[[nodiscard]] std::filesystem::path dataHome();
// $XDG_RUNTIME_DIR when set and absolute, else /tmp.
[[nodiscard]] std::filesystem::path runtimeFolder();

// The Windows folder (TORV.INI, ZEVDEV.INI, ZEVCDINS.INI): $ZEV_WINDIR, else
// <configHome>/zev. Not created here.
[[nodiscard]] std::filesystem::path windowsFolder();
// The running program's own folder: $ZEV_PROGRAM_DIR, else the folder of
// /proc/self/exe.
[[nodiscard]] std::filesystem::path programFolder();
// The registry database: $ZEV_REGISTRY, else <dataHome>/zev/registry.db.
[[nodiscard]] std::filesystem::path registryPath();
// The Start-menu programs folder: <dataHome>/applications.
[[nodiscard]] std::filesystem::path programsMenuFolder();

} // namespace torv::platform
