// Fuzzes torv's settings file: any bytes as TORV.INI. The settings it gives
// build a connect record, a range and the panel texts (with a PRM block
// table of two entries, so stored positions past it are met), and written
// back and read again they give the same settings.
#include "app/controller/device_settings.h"
#include "app/controller/panel_texts.h"
#include "app/controller/settings_file.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using torv::app::DeviceSettings;
using torv::platform::ProfileDocument;

namespace {

bool sameStored(const DeviceSettings& a, const DeviceSettings& b)
{
    return a.loadPath == b.loadPath && a.prmPath == b.prmPath && a.prmIndex == b.prmIndex &&
           a.portIndex == b.portIndex && a.speedIndex == b.speedIndex && a.frequencyText == b.frequencyText &&
           a.multiplyText == b.multiplyText && a.operationMode == b.operationMode &&
           a.startBlockIndex == b.startBlockIndex && a.endBlockIndex == b.endBlockIndex &&
           a.showAddress == b.showAddress && a.selectiveProgram == b.selectiveProgram &&
           a.selStartText == b.selStartText && a.selEndText == b.selEndText &&
           a.commandOptions == b.commandOptions && a.disableChipErase == b.disableChipErase &&
           a.disableBlockErase == b.disableBlockErase && a.disableProgram == b.disableProgram &&
           a.disableBootBlock == b.disableBootBlock && a.resetMessage == b.resetMessage;
}

bool holdsNul(const DeviceSettings& s)
{
    for (const std::string* text :
         {&s.loadPath, &s.prmPath, &s.frequencyText, &s.multiplyText, &s.selStartText, &s.selEndText}) {
        if (text->find('\0') != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    DeviceSettings settings = torv::app::settingsFromDocument(ProfileDocument::parse(bytes));
    if (settings.speedIndex != 3 || settings.commandOptions > 0x0F || settings.autoOption != 0) {
        std::abort();
    }
    (void)torv::app::buildDeviceSetup(settings);
    std::array<RangeEntry, 2> blocks{{{0, 0x0000, 0x03FF}, {1, 0x0400, 0x07FF}}};
    PrmRecord prm{};
    prm.blockCount = static_cast<int32_t>(blocks.size());
    prm.blockTable = blocks.data();
    prm.defaultStartBlock = 0;
    prm.defaultEndBlock = 1;
    RangeSelection range{};
    torv::app::fillRange(range, settings, &prm);
    torv::app::PanelTexts panel;
    torv::app::refreshConnection(panel, settings, &prm);
    torv::app::refreshConnection(panel, settings, nullptr);
    DeviceSettings shown = settings;
    shown.showAddress = 1;
    (void)torv::app::rangeText(panel.range, shown, &prm);

    ProfileDocument written;
    if (!torv::app::storeSettings(written, settings)) {
        // The reader keeps NUL bytes in values, the writer refuses them (the
        // exit's write then warns); nothing else may be refused.
        if (!holdsNul(settings)) {
            std::abort();
        }
        return 0;
    }
    DeviceSettings again = torv::app::settingsFromDocument(ProfileDocument::parse(written.serialize()));
    if (!sameStored(settings, again)) {
        std::abort();
    }
    return 0;
}
