// The status panel's field texts and the rules that format them; the window
// only shows them.
#pragma once

#include "app/controller/device_settings.h"

#include "control/torvctl.h"

#include <cstdint>
#include <string>

namespace torv::app {

// Parts of the panel, as bits.
inline constexpr uint32_t kPanelDevice = 1;
inline constexpr uint32_t kPanelPrmFile = 2;
inline constexpr uint32_t kPanelLoadFile = 4;
inline constexpr uint32_t kPanelConnection = 8;

struct PanelTexts {
    std::string deviceName;
    std::string cpuVersion; // hidden field
    std::string firmVersion;
    std::string extCode;
    std::string vendor;
    std::string prmName;
    std::string prmFormat;
    std::string prmVersion;
    std::string processorVersion;
    std::string loadName;
    std::string loadDate;
    std::string loadChecksum;
    std::string loadArea;
    std::string port;
    std::string speed;
    std::string range;
    std::string frequency;
    std::string multiply;
};

// "9600  ", "19200 ", "38400 ", "115200"; empty outside 0 to 3.
[[nodiscard]] std::string speedText(int32_t speedIndex);
// The file name and extension of a path ('\' and '/' both separate).
[[nodiscard]] std::string fileNameOf(const std::string& path);

void refreshDevice(PanelTexts& panel, const ProgressRecord& record);
void refreshPrmFile(PanelTexts& panel, const PrmRecord* prm);
void refreshLoadFile(PanelTexts& panel, const LoadImage* image, const LoadProgressRecord* last);
void refreshConnection(PanelTexts& panel, const DeviceSettings& settings, const PrmRecord* prm);

// The Range rule. Chip: "Chip"; Block: the positions or their addresses
// (-1 takes the PRM file's default). A position outside the block table
// shows its number with "?" for its address, never an entry past the table.
// Area or no mode: the field keeps its text.
[[nodiscard]] std::string rangeText(const std::string& previous, const DeviceSettings& settings,
                                    const PrmRecord* prm);

} // namespace torv::app
