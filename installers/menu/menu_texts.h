// The start-up menu's texts by identifier plus the language offset
// (0 Japanese, 10000 English).
#pragma once

#include <string_view>

namespace torv::menu {

inline constexpr int japaneseOffset = 0;
inline constexpr int englishOffset = 10000;

enum TextId : int {
    textAbout = 101,
    // Dialog controls.
    buttonReadme = 1001,
    buttonInstaller = 1002,
    buttonDocuments = 1003,
    buttonLink = 1004,
    buttonSample = 1005,
    buttonExit = 1,
    // Window and about-box texts.
    textTitle = 2000,
    textAboutTitle = 2001,
    textAboutName = 2002,
    textAboutVersion = 2003,
    textOk = 2004,
};

// The text of `id` + `offset`; an unknown identifier gives "".
[[nodiscard]] std::string_view menuText(int id, int offset);

// Fixed English message of a failed installer start.
inline constexpr std::string_view installerFailedText = "Failed to execute installer: ";

} // namespace torv::menu
