// The controller's side of the setup sheet: opening it with the settings
// and applying its result.
#include "app/controller/programmer_controller.h"

#include <array>
#include <cstdio>

namespace torv::app {

namespace {

// Prints one double with a printf pattern into a 64-byte buffer and returns the text up to its
// first NUL, so longer output is cut off; for example, "%.2f" with 8.0 gives "8.00".
std::string formatted(const char* pattern, double value)
{
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), pattern, value); // NOLINT(cppcoreguidelines-pro-type-vararg)
    return text.data();
}

// Prints at least six uppercase hexadecimal digits, padded with leading zeros, so 31 gives
// "00001F".
std::string hexText(unsigned value)
{
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%06X", value); // NOLINT(cppcoreguidelines-pro-type-vararg)
    return text.data();
}

} // namespace

// Copies the settings into both pages of the sheet. If a PRM record was loaded at start-up, its
// defaults first fill an empty frequency text, an empty multiply text and any block index that is
// -1, and the settings keep those values. The selective start and end texts are always overwritten
// with the default blocks in hex. Without such a record, an empty sheet path becomes the PRM file
// pattern in the program folder.
void ProgrammerController::prepareSheet(SetupSheet& sheet, int startPage)
{
    DeviceSettings& s = settings_;
    if (prm_ && prmLoadedAtStartUp_) {
        if (s.frequencyText.empty()) {
            s.frequencyText = formatted("%.2f", prm_->defaultFrequency);
        }
        if (s.multiplyText.empty()) {
            s.multiplyText = formatted("%.2f", prm_->defaultMultiplyRate);
        }
        if (s.startBlockIndex == -1) {
            s.startBlockIndex = prm_->defaultStartBlock;
        }
        if (s.endBlockIndex == -1) {
            s.endBlockIndex = prm_->defaultEndBlock;
        }
        // The sheet shows the stored PRM path, replacing any earlier sheet path.
        s.sheetPrmPath = s.prmPath;
        s.selStartText = hexText(prm_->defaultStartBlock);
        s.selEndText = hexText(prm_->defaultEndBlock);
    } else if (s.sheetPrmPath.empty()) {
        s.sheetPrmPath = paths_.programFolder + "PRM/*.prm";
    }
    StandardPage& page = sheet.standard;
    page.visibleReset = s.visibleReset;
    page.path = s.sheetPrmPath;
    page.portIndex = s.portIndex;
    page.speedIndex = s.speedIndex;
    page.frequencyText = s.frequencyText;
    page.multiplyText = s.multiplyText;
    page.operationMode = s.operationMode;
    page.autoOption = s.autoOption;
    page.startBlockIndex = s.startBlockIndex;
    page.endBlockIndex = s.endBlockIndex;
    page.showAddress = s.showAddress;
    page.selectiveProgram = s.selectiveProgram;
    page.selStartText = s.selStartText;
    page.selEndText = s.selEndText;
    page.resetMessage = s.resetMessage;
    // The list position is only ever 0 or -1: it is 0 whenever any PRM index is set, whatever that
    // index is.
    page.prmListPosition = s.prmIndex != -1 ? 0 : -1;
    AdvancePage& advance = sheet.advance;
    advance.visibleReset = s.visibleReset;
    advance.commandOptions = s.commandOptions;
    advance.blankBeforeErase = s.blankBeforeErase;
    advance.verifyAfterProgram = s.verifyAfterProgram;
    advance.securityAfterProgram = s.securityAfterProgram;
    advance.checksumAfterProgram = s.checksumAfterProgram;
    advance.resetMessage = s.resetMessage;
    advance.disableChipErase = s.disableChipErase;
    advance.disableBlockErase = s.disableBlockErase;
    advance.disableProgram = s.disableProgram;
    advance.disableBootBlock = s.disableBootBlock;
    // The sheet receives the device's security byte from the flash signature only when it opens on
    // the Advance page and a flash context exists.
    if (startPage == kAdvancePage && flash_) {
        sheet.takeDeviceSecurity(flash_->signature[PRR_SIGNATURE_SECURITY_OFFSET]);
    }
}

// The sheet is built from the window, the PRM record and the port list, then filled and run
// modally after the panel is pushed. The standard page is closed on both OK and Cancel, and only
// OK applies the result.
void ProgrammerController::openSetupSheet(int startPage)
{
    SetupSheet sheet(window_, prm_, listPortTexts());
    prepareSheet(sheet, startPage);
    pushPanel();
    bool ok = window_.runSetupSheet(sheet, startPage);
    sheet.closeStandardPage();
    if (!ok) {
        appendLog("Cancel Device Setup.");
        return;
    }
    applySheet(sheet);
}

// Returns true when `failed` is false. Otherwise it shows `message` in a warning box, sets the PRM
// index to -1 if `resetsIndex` asks for it, and returns false so that the caller stops applying.
bool ProgrammerController::applyCheck(bool failed, const char* message, bool resetsIndex)
{
    if (!failed) {
        return true;
    }
    (void)window_.showBox(message, BoxKind::Warning);
    if (resetsIndex) {
        settings_.prmIndex = -1;
    }
    return false;
}

// Applies the sheet step by step and stops at the first failed check, and fields stored before
// that check stay stored. For example, with no operation mode, the port, speed, texts, options and
// auto flag are already updated, but the mode, the range and the PRM path are not.
void ProgrammerController::applySheet(const SetupSheet& sheet)
{
    const StandardPage& page = sheet.standard;
    const AdvancePage& advance = sheet.advance;
    DeviceSettings& s = settings_;
    // With no PRM record loaded, the path counts as empty, so the last check refuses the sheet
    // even if the page shows a path.
    std::string path = prm_ ? page.path : std::string();
    if (!applyCheck(page.portIndex < 0, "None Select Port ComboBox. Retry Please.", true)) {
        return;
    }
    s.portIndex = page.portIndex;
    if (!applyCheck(page.speedIndex < 0, "None Select Speed ComboBox. Retry Please.", true)) {
        return;
    }
    s.speedIndex = page.speedIndex;
    if (!applyCheck(page.frequencyText.empty(), "None Input Frequency Value. Retry Please.", true)) {
        return;
    }
    s.frequencyText = page.frequencyText;
    if (!applyCheck(page.multiplyText.empty(), "None Input Multiply Rate Value. Retry Please.", true)) {
        return;
    }
    s.multiplyText = page.multiplyText;
    s.showAddress = page.showAddress;
    s.startBlockIndex = page.startBlockIndex;
    s.endBlockIndex = page.endBlockIndex;
    s.blankBeforeErase = advance.blankBeforeErase;
    s.verifyAfterProgram = advance.verifyAfterProgram;
    s.securityAfterProgram = advance.securityAfterProgram;
    s.checksumAfterProgram = advance.checksumAfterProgram;
    s.disableChipErase = advance.disableChipErase;
    s.disableBlockErase = advance.disableBlockErase;
    s.disableProgram = advance.disableProgram;
    s.disableBootBlock = advance.disableBootBlock;
    s.selectiveProgram = page.selectiveProgram;
    s.selStartText = page.selStartText;
    s.selEndText = page.selEndText;
    // The options byte is rebuilt from the four flags just copied, so the Advance page's own
    // commandOptions value is never stored.
    s.commandOptions = commandOptionsOf(s);
    s.autoOption = page.autoOption;
    // The whole-device flag that the flash commands receive follows the auto option.
    wholeDeviceFlag_ = page.autoOption;
    if (!applyCheck(page.operationMode < 0, "None Input Check Chip/Block/Area. Retry Please.", true)) {
        return;
    }
    s.operationMode = page.operationMode;
    // The range is refilled from the new mode and block indexes before the path check, so it
    // changes even when that check fails.
    fillRange(range_, s, prm_.get());
    // This is the only check that leaves the PRM index as it is.
    if (!applyCheck(path.empty(), "None Input Parameter File. Retry Please.", false)) {
        return;
    }
    s.prmPath = path;
    s.sheetPrmPath = path;
    // The reset message is on when either page asks for it, and it is stored as exactly 1 or 0.
    s.resetMessage = page.resetMessage != 0 || advance.resetMessage != 0 ? 1 : 0;
    refreshPanel(kPanelPrmFile | kPanelConnection);
    appendLog("PRM File Read OK.");
    pushPanel();
}

} // namespace torv::app
