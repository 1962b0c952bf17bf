// The device setup sheet as a model: the two pages' values, what each
// control event does to them, and the page read of a PRM file. The window
// shows the values and forwards events; the controller opens the sheet and
// applies its result.
#pragma once

#include "app/controller/controller_window.h"
#include "app/controller/device_settings.h"

#include "frontend/input_files.h"

#include <optional>
#include <string>
#include <vector>

namespace torv::app {

inline constexpr int kStandardPage = 0;
inline constexpr int kAdvancePage = 1;

struct StandardPage {
    bool created = false;
    int32_t visibleReset = 0;
    std::string path; // the PRM file or the pattern the dialog starts from
    std::string fileField;
    std::vector<std::string> ports; // the port list's entry texts
    int32_t portSelection = -1;     // position in `ports`
    int32_t portIndex = -1;         // COM number minus 1
    int32_t speedIndex = -1;
    std::string frequencyText;
    std::string multiplyText;
    int32_t operationMode = -1;
    int32_t autoOption = 0;
    int32_t startBlockIndex = -1;
    int32_t endBlockIndex = -1;
    int32_t showAddress = 0;
    int32_t selectiveProgram = 0;
    std::string selStartText;
    std::string selEndText;
    int32_t resetMessage = 0;
    int32_t prmListPosition = -1;
    std::vector<std::string> startList;
    std::vector<std::string> endList;
    bool chipEnabled = true;
    bool blockEnabled = true;
    bool areaEnabled = true;
    bool blockControlsEnabled = true; // Start, End and Show Address
};

struct AdvancePage {
    bool created = false;
    int32_t visibleReset = 0;
    uint8_t commandOptions = 0;
    int32_t blankBeforeErase = 0;
    int32_t verifyAfterProgram = 0;
    int32_t securityAfterProgram = 0;
    int32_t checksumAfterProgram = 0;
    int32_t resetMessage = 0;
    int32_t disableChipErase = 0;
    int32_t disableBlockErase = 0;
    int32_t disableProgram = 0;
    int32_t disableBootBlock = 0;
    bool reloadFromPrm = false;
    bool optionBoxesEnabled = true;
};

inline constexpr const char* kChipEraseQuestion =
    "When 'Chip Erase' is disabled, chip cannot be erased and programmed any more!";
inline constexpr const char* kBootBlockQuestion = "When 'Boot block cluster reprogramming' is disabled, boot "
                                                  "block cannot be erased and programmed any more!";
inline constexpr const char* kPagePrmChecksumError = "This PRM File CHECKSUM Error";

// The port list's entry texts ("COM<n> <device>[ <product>]").
[[nodiscard]] std::vector<std::string> listPortTexts();
// The number after an entry text's first three characters, read with
// automatic base detection; nothing when the text is shorter or holds none.
[[nodiscard]] std::optional<int32_t> portNumberOf(const std::string& entryText);

class SetupSheet {
public:
    // `prm` is the controller's PRM record: a page read replaces it at once.
    SetupSheet(ControllerWindow& window, frontend::PrmHandle& prm, std::vector<std::string> ports);

    StandardPage standard;
    AdvancePage advance;

    // The security flags from the device's security byte (a cleared bit is
    // a set flag).
    void takeDeviceSecurity(uint8_t securityByte);

    // Events of the Standard page.
    void createStandardPage();
    void showAddressClicked(bool checked);
    void startSelected(int32_t position);
    void endSelected(int32_t position);
    void modeClicked(int32_t mode);
    void standardResetClicked(bool checked);
    void portSelected(int32_t position);
    // The "PRM File Read" button: the file dialog, then the page read.
    void prmFileReadClicked();
    // The page read of a PRM file; false when it failed (its box was shown).
    bool pageRead(const std::string& path);
    // The sheet closes (OK or Cancel): the port selection becomes portIndex.
    void closeStandardPage();

    // Events of the Advance page.
    void createAdvancePage();
    void advanceShown();
    void advanceResetClicked(bool checked);
    void disableChipEraseClicked(bool checked);
    void disableBootBlockClicked(bool checked);
    void disableBlockEraseClicked(bool checked) { advance.disableBlockErase = checked ? 1 : 0; }
    void disableProgramClicked(bool checked) { advance.disableProgram = checked ? 1 : 0; }

private:
    void fillBlockLists();
    void enableModes();
    void reloadAdvanceFromPrm();
    void takePrmOptions();

    ControllerWindow& window_;
    frontend::PrmHandle& prm_;
};

} // namespace torv::app
