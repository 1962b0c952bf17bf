/*
 * Converts DeviceSettings to and from the keys of TORV.INI. Loading parses the file with
 * platform::loadProfile and passes the document to settingsFromDocument. Saving runs storeSettings
 * inside platform::updateProfile. Both directions use the section names below, and a key that
 * could not be set turns an otherwise successful save into badName.
 */
#include "app/controller/settings_file.h"

#include "platform/folders/folders.h"

#include <string>

namespace torv::app {

namespace {

// Section names shared by reading and writing: a saved key is found on the next start only under
// the same spelling.
constexpr const char* kTitle = "TORV";
constexpr const char* kLoadFile = "Load File";
constexpr const char* kParameterFile = "Parameter File";
constexpr const char* kComm = "COMM Device";
constexpr const char* kOscillator = "Supply Oscillator";
constexpr const char* kMode = "Operation Mode";
constexpr const char* kOptions = "Command Options";
constexpr const char* kSecurity = "Security Flags";
constexpr const char* kDeviceSetup = "Device Setup";
constexpr const char* kOptionMode = "Option Mode";

// Position in the fixed speed list that loading forces, whatever Speed the file holds.
constexpr int32_t kSpeed115200 = 3;

} // namespace

std::filesystem::path settingsFilePath()
{
    return platform::windowsFolder() / kSettingsFileName;
}

DeviceSettings loadSettings(const std::filesystem::path& path)
{
    return settingsFromDocument(platform::loadProfile(path).document);
}

DeviceSettings settingsFromDocument(const platform::ProfileDocument& file)
{
    DeviceSettings s;
    s.loadPath = file.text(kLoadFile, "Name", "");
    s.prmPath = file.text(kParameterFile, "Name", "");
    // Missing numeric keys give -1 for the indexes and modes and 0 for the yes/no options; missing
    // texts give an empty string.
    s.prmIndex = file.integer(kParameterFile, "Index", -1);
    s.portIndex = file.integer(kComm, "Port", -1);
    // The speed list is fixed: 115200 for the whole run.
    s.speedIndex = kSpeed115200;
    s.frequencyText = file.text(kOscillator, "Freq", "");
    s.multiplyText = file.text(kOscillator, "Multipy", "");
    s.operationMode = file.integer(kMode, "SupValue", -1);
    s.startBlockIndex = file.integer(kMode, "ShowStart", -1);
    s.endBlockIndex = file.integer(kMode, "ShowEnd", -1);
    s.showAddress = file.integer(kMode, "ShowAddr", 0);
    s.selectiveProgram = file.integer(kMode, "SelectProg", 0);
    s.selStartText = file.text(kMode, "SelStart", "");
    s.selEndText = file.text(kMode, "SelEnd", "");
    s.blankBeforeErase = file.integer(kOptions, "Blk", 0);
    s.verifyAfterProgram = file.integer(kOptions, "Veri", 0);
    s.securityAfterProgram = file.integer(kOptions, "Sec", 0);
    s.checksumAfterProgram = file.integer(kOptions, "Sum", 0);
    s.disableProgram = file.integer(kSecurity, "ProgBlock", 0);
    s.disableBlockErase = file.integer(kSecurity, "EraseBlock", 0);
    s.disableChipErase = file.integer(kSecurity, "ChipErase", 0);
    s.disableBootBlock = file.integer(kSecurity, "ProgBootBlock", 0);
    s.resetMessage = file.integer(kDeviceSetup, "ResetMessage", 0);
    s.visibleReset = file.integer(kDeviceSetup, "VisibleReset", 0);
    // The stored "Value" never counts: the options are what the four keys say.
    s.commandOptions = commandOptionsOf(s);
    s.autoOption = 0;
    return s;
}

bool storeSettings(platform::ProfileDocument& file, const DeviceSettings& settings)
{
    const DeviceSettings& s = settings;
    bool ok = true;
    auto text = [&file, &ok](const char* section, const char* key, const std::string& value) {
        // file.set runs before the && so every key is still attempted after an earlier failure; ok
        // stays true only while every set has succeeded.
        ok = file.set(section, key, value) && ok;
    };
    auto number = [&text](const char* section, const char* key, int32_t value) {
        text(section, key, std::to_string(value));
    };
    // Install is always written as 1; Speed and Value are written even though settingsFromDocument
    // never reads them back.
    number(kTitle, "Install", 1);
    text(kLoadFile, "Name", s.loadPath);
    text(kParameterFile, "Name", s.prmPath);
    number(kParameterFile, "Index", s.prmIndex);
    number(kComm, "Port", s.portIndex);
    number(kComm, "Speed", s.speedIndex);
    text(kOscillator, "Freq", s.frequencyText);
    text(kOscillator, "Multipy", s.multiplyText);
    number(kMode, "SupValue", s.operationMode);
    number(kMode, "ShowAddr", s.showAddress);
    number(kMode, "ShowStart", s.startBlockIndex);
    number(kMode, "ShowEnd", s.endBlockIndex);
    number(kMode, "SelectProg", s.selectiveProgram);
    text(kMode, "SelStart", s.selStartText);
    text(kMode, "SelEnd", s.selEndText);
    number(kOptions, "Value", s.commandOptions);
    number(kOptions, "Blk", s.blankBeforeErase);
    number(kOptions, "Veri", s.verifyAfterProgram);
    number(kOptions, "Sec", s.securityAfterProgram);
    number(kOptions, "Sum", s.checksumAfterProgram);
    number(kSecurity, "ProgBlock", s.disableProgram);
    number(kSecurity, "EraseBlock", s.disableBlockErase);
    number(kSecurity, "ChipErase", s.disableChipErase);
    number(kSecurity, "ProgBootBlock", s.disableBootBlock);
    number(kDeviceSetup, "ResetMessage", s.resetMessage);
    number(kOptionMode, "Auto", s.autoOption);
    return ok;
}

platform::ProfileStatus saveSettings(const std::filesystem::path& path, const DeviceSettings& settings)
{
    bool ok = true;
    platform::ProfileStatus status =
        platform::updateProfile(path, [&settings, &ok](platform::ProfileDocument& file) {
            // ok is captured by reference so storeSettings' result is still known after
            // updateProfile returns; the callback itself always returns true.
            ok = storeSettings(file, settings);
            return true;
        });
    // A text with a line break cannot be stored: the other keys are written,
    // and the caller hears that one was not.
    if (status == platform::ProfileStatus::ok && !ok) {
        return platform::ProfileStatus::badName;
    }
    // Any status other than ok from updateProfile is passed on as it came, whatever storeSettings
    // reported.
    return status;
}

} // namespace torv::app
