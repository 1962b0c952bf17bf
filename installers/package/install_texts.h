// The installer's texts: message strings looked up by their identifier plus
// the language offset (0 Japanese, 10000 English), the window's own labels,
// and the fixed English diagnostics, which read the same in both languages.
#pragma once

#include <string>
#include <string_view>

namespace torv::install {

inline constexpr int japaneseOffset = 0;
inline constexpr int englishOffset = 10000;

// Message identifiers (base values).
enum TextId : int {
    textAbout = 101,
    textProductColumn = 103,
    textSizeColumn = 104,
    textNoProduct = 106,
    textSupportedDevices = 108,
    textDestinationTitle = 110,
    textInterrupted = 112,
    textRestartQuestion = 113,
    textConfirmTools = 120,
    textConfirmDeviceFile = 121,
    textConfirmBoth = 122,
    textNoDiskSpace = 130,
    textFinished = 131,
    textNoDeviceFileChosen = 132,
    textNoToolsForDeviceFile = 133,
    textDeviceFileSkipped = 134,
    // Window labels (control identifiers).
    labelTitle = 1000,
    labelDeviceGroup = 1001,
    labelSearch = 1002,
    labelToolGroup = 1003,
    labelDestination = 1004,
    labelBrowse = 1005,
    labelInstall = 1006,
    labelExit = 1007,
    labelDrive = 1008,
    labelAvailable = 1009,
    labelRequired = 1010,
    labelSearchTitle = 1011,
    labelSearchDevice = 1012,
    labelWaiting = 1013,
    labelGiveUp = 1014,
    labelVersionTitle = 1015,
    labelGaveUp = 1016,
};

// The text of `id` + `offset`; an unknown identifier gives "".
[[nodiscard]] std::string_view installText(int id, int offset);

// Fixed English diagnostics.
inline constexpr std::string_view noBaseText = "INSTALL.INI: no BASE";
inline constexpr std::string_view noPathText = "INSTALL.INI: no PATH";
inline constexpr std::string_view noFileSizeText = "ZEVSETUP.INI: no FileSize";
inline constexpr std::string_view noDfFileText = "DF ZEVSETUP.INI: no file";
inline constexpr std::string_view illegalNameText = "DF ZEVSETUP.INI: illegal NAME=";
inline constexpr std::string_view illegalKeyText = "DF ZEVSETUP.INI: illegal KEY=";
inline constexpr std::string_view readIniErrorText = "ReadIni Error";
inline constexpr std::string_view setupExecutionErrorText = "SETUP.EXE Execution Error";
inline constexpr std::string_view executionErrorSuffix = " Execution Error";
inline constexpr std::string_view rebootErrorText = "Windows reboot Error.(3)";

} // namespace torv::install
