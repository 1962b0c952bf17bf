// What the start-up menu reads: "SETUP.INI" (the tools folder) and the menu
// file, the tools folder's install list ([CD] INST, README, DOC, SAMPLE,
// ODS and the [Hello] lines), and the welcome text built from them.
#pragma once

#include "platform/language/language.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torv::menu {

struct MenuValues {
    std::string installer; // [CD] INST
    std::string readme;    // [CD] README
    std::string documents; // [CD] DOC
    std::string sample;    // [CD] SAMPLE
    std::string link;      // [CD] ODS
    std::string welcome;   // from [Hello]
};

// [SETUP] UTILDIR of a SETUP.INI's bytes; "UTIL" when empty or missing.
[[nodiscard]] std::string toolsFolderName(std::string_view setupIni);

// The values of a menu file's bytes. Any bytes are safe.
[[nodiscard]] MenuValues parseMenuFile(std::string_view bytes);

// The welcome text: each line followed by CR LF; "$" gives an empty line, a
// line in double quotes loses them, a line that opens a quote without
// closing it is dropped.
[[nodiscard]] std::string welcomeText(const std::vector<std::string>& lines);

// The menu file in `toolsFolder`: INSTALL.INI, else INSTALL_E.INI (English)
// or INSTALL_J.INI (Japanese).
[[nodiscard]] std::optional<std::filesystem::path> findMenuFile(const std::filesystem::path& toolsFolder,
                                                                platform::Language language);

struct MenuSetup {
    std::filesystem::path toolsFolder; // empty when UTILDIR leaves the medium
    std::string toolsError;            // why, for the user
    MenuValues values;
};

// Reads SETUP.INI in `baseDir` and the menu file it leads to.
[[nodiscard]] MenuSetup readMenuSetup(const std::filesystem::path& baseDir, platform::Language language);

} // namespace torv::menu
