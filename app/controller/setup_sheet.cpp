/*
 * Model behind the two-page device setup sheet. The Standard page's port list, block lists and
 * mode buttons come from the port scan and from the PRM record the sheet shares by reference with
 * the controller. The Advance page holds the command options and security flags. A page read
 * replaces that shared record and resets lists, modes, frequencies and options from it. The
 * reloadFromPrm flag makes the Advance page take the PRM options again when it is next shown.
 */
#include "app/controller/setup_sheet.h"

#include "frontend/port_list.h"
#include "frontend/setup_defaults.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace torv::app {

namespace {

std::string hexAddress(uint32_t value)
{
    std::array<char, 16> text{};
    // Six upper-case hex digits with leading zeros, e.g. 0x1A00 gives "001A00"; wider values print
    // in full.
    std::snprintf(text.data(), text.size(), "%06X", value);
    return text.data();
}

std::string blockNumber(uint32_t value)
{
    std::array<char, 16> text{};
    // Three digits with leading zeros, e.g. block 7 gives "007".
    std::snprintf(text.data(), text.size(), "%03d", static_cast<int>(value));
    return text.data();
}

std::string twoPlaces(double value)
{
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%.2f", value);
    return text.data();
}

int32_t flag(uint8_t bits, uint8_t mask)
{
    return (bits & mask) != 0 ? 1 : 0;
}

} // namespace

std::vector<std::string> listPortTexts()
{
    std::vector<std::string> texts;
    for (const frontend::PortEntry& entry : frontend::listPorts(platform::portMapFromEnvironment(), {})) {
        // Each entry starts "COM<n>" so portNumberOf can read n back from the fourth character on;
        // the USB product name is added only when one is known and not empty.
        std::string text = "COM" + std::to_string(entry.number) + " " + entry.device;
        if (entry.usb && !entry.usb->product.empty()) {
            text += " " + entry.usb->product;
        }
        texts.push_back(text);
    }
    return texts;
}

std::optional<int32_t> portNumberOf(const std::string& entryText)
{
    // Three characters or fewer leave nothing after the "COM" prefix.
    if (entryText.size() <= 3) {
        return std::nullopt;
    }
    const char* digits = entryText.c_str() + 3;
    char* end = nullptr;
    errno = 0;
    // strtol skips leading spaces and stops at the first character that is not part of the number,
    // so "COM12 <device>" gives 12; with base 0 a leading 0x reads as hex.
    long value = std::strtol(digits, &end, 0);
    if (end == digits || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

SetupSheet::SetupSheet(ControllerWindow& window, frontend::PrmHandle& prm, std::vector<std::string> ports)
    : window_(window), prm_(prm)
{
    standard.ports = std::move(ports);
}

void SetupSheet::takeDeviceSecurity(uint8_t securityByte)
{
    // A cleared bit sets the flag: byte 0x12 has bits 0x01 and 0x04 clear, so disableChipErase and
    // disableProgram become 1, while disableBlockErase and disableBootBlock become 0.
    advance.disableChipErase = (securityByte & 0x01u) == 0 ? 1 : 0;
    advance.disableBlockErase = (securityByte & 0x02u) == 0 ? 1 : 0;
    advance.disableProgram = (securityByte & 0x04u) == 0 ? 1 : 0;
    advance.disableBootBlock = (securityByte & 0x10u) == 0 ? 1 : 0;
}

void SetupSheet::fillBlockLists()
{
    // Both lists are cleared first, so without a PRM record or with an empty block table they stay
    // empty.
    standard.startList.clear();
    standard.endList.clear();
    const PrmRecord* prm = prm_.get();
    if (prm == nullptr || prm->blockCount <= 0 || prm->blockTable == nullptr) {
        return;
    }
    for (int32_t i = 0; i < prm->blockCount; ++i) {
        const RangeEntry& entry = prm->blockTable[i];
        // showAddress picks the form for both lists: each block's start and end address, or its
        // number repeated in both lists.
        if (standard.showAddress != 0) {
            standard.startList.push_back(hexAddress(entry.start));
            standard.endList.push_back(hexAddress(entry.end));
        } else {
            standard.startList.push_back(blockNumber(entry.number));
            standard.endList.push_back(blockNumber(entry.number));
        }
    }
}

void SetupSheet::enableModes()
{
    // Dereferences prm_ unchecked; both callers call it only while a PRM record is held. Bits 0x1,
    // 0x2 and 0x4 enable Chip, Block and Area.
    uint8_t allowed = prm_->supportedCommands;
    standard.chipEnabled = (allowed & 0x1u) != 0;
    standard.blockEnabled = (allowed & 0x2u) != 0;
    standard.areaEnabled = (allowed & 0x4u) != 0;
}

void SetupSheet::createStandardPage()
{
    standard.created = true;
    std::string name = fileNameOf(standard.path);
    size_t dot = name.rfind('.');
    // A name whose part before the last dot is "*" is a pattern, e.g. "*.prm", and leaves the
    // field empty; a name without a dot is compared whole.
    standard.fileField = name.substr(0, dot) == "*" ? std::string() : name;
    fillBlockLists();
    if (prm_) {
        enableModes();
        standard.blockControlsEnabled = standard.operationMode != kModeChip;
    }
    standard.portSelection = -1;
    for (size_t i = 0; i < standard.ports.size(); ++i) {
        std::optional<int32_t> number = portNumberOf(standard.ports[i]);
        // The first entry whose number matches the stored port is selected; with no match the
        // selection stays -1.
        if (number && *number == comNumber(standard.portIndex)) {
            standard.portSelection = static_cast<int32_t>(i);
            break;
        }
    }
}

void SetupSheet::showAddressClicked(bool checked)
{
    standard.showAddress = checked ? 1 : 0;
    if (prm_) {
        fillBlockLists();
    }
}

void SetupSheet::startSelected(int32_t position)
{
    standard.startBlockIndex = position;
}

void SetupSheet::endSelected(int32_t position)
{
    standard.endBlockIndex = position;
}

void SetupSheet::modeClicked(int32_t mode)
{
    standard.operationMode = mode;
    standard.blockControlsEnabled = mode != kModeChip;
}

void SetupSheet::standardResetClicked(bool checked)
{
    standard.resetMessage = checked ? 1 : 0;
    advance.resetMessage = standard.resetMessage;
}

void SetupSheet::advanceResetClicked(bool checked)
{
    advance.resetMessage = checked ? 1 : 0;
    standard.resetMessage = advance.resetMessage;
}

void SetupSheet::portSelected(int32_t position)
{
    bool inside = position >= 0 && static_cast<size_t>(position) < standard.ports.size();
    // An out-of-range position clears the selection, which closeStandardPage turns into portIndex
    // -1.
    standard.portSelection = inside ? position : -1;
}

void SetupSheet::closeStandardPage()
{
    // A page never created leaves portIndex as it was.
    if (!standard.created) {
        return;
    }
    if (standard.portSelection < 0 || static_cast<size_t>(standard.portSelection) >= standard.ports.size()) {
        standard.portIndex = -1;
        return;
    }
    std::optional<int32_t> number = portNumberOf(standard.ports[static_cast<size_t>(standard.portSelection)]);
    // Entry numbers count from 1 and portIndex from 0: "COM3 ..." stores 2.
    standard.portIndex = number ? *number - 1 : -1;
}

void SetupSheet::prmFileReadClicked()
{
    FileRequest request;
    request.defaultExtension = "*.prm";
    request.filters = {{"PRM Files(*.PRM)", "*.PRM"}, {"All(*.*)", "*.*"}};
    request.initialPath = standard.path;
    std::optional<std::string> chosen = window_.chooseFile(request);
    if (!chosen) {
        return;
    }
    standard.fileField = fileNameOf(*chosen);
    // path keeps the chosen file even if the read below fails; only fileField is cleared then.
    standard.path = *chosen;
    (void)pageRead(*chosen);
}

bool SetupSheet::pageRead(const std::string& path)
{
    // The shared record is dropped before reading, so after a failed read the controller holds no
    // PRM record at all.
    prm_.reset();
    frontend::PrmChecks checks = frontend::readPrm(path);
    const char* message = nullptr;
    // Checked in this order, so only the first failure's message is shown.
    if (!checks.prm) {
        message = frontend::kPrmReadError;
    } else if (!checks.supported) {
        message = frontend::kPrmNotSupported;
    } else if (!checks.checksumOk) {
        message = kPagePrmChecksumError;
    }
    if (message != nullptr) {
        (void)window_.showBox(message, BoxKind::Plain);
        standard.fileField.clear();
        return false;
    }
    prm_ = std::move(checks.prm);
    const PrmRecord& prm = *prm_;
    if (advance.created) {
        reloadAdvanceFromPrm();
    }
    fillBlockLists();
    standard.startBlockIndex = prm.defaultStartBlock;
    standard.endBlockIndex = prm.defaultEndBlock;
    enableModes();
    // The first enabled mode wins in the order Chip, Block, Area; when none is enabled the mode
    // and block controls keep their previous state.
    if (standard.chipEnabled) {
        standard.operationMode = kModeChip;
    } else if (standard.blockEnabled) {
        standard.operationMode = kModeBlock;
    } else if (standard.areaEnabled) {
        standard.operationMode = kModeArea;
    }
    if (standard.chipEnabled || standard.blockEnabled || standard.areaEnabled) {
        standard.blockControlsEnabled = standard.operationMode != kModeChip;
    }
    standard.frequencyText = twoPlaces(prm.defaultFrequency);
    standard.multiplyText = twoPlaces(prm.defaultMultiplyRate);
    takePrmOptions();
    // Makes the next advanceShown take the PRM options again.
    advance.reloadFromPrm = true;
    if (advance.created) {
        advance.optionBoxesEnabled = true;
    }
    return true;
}

void SetupSheet::takePrmOptions()
{
    uint8_t options = frontend::defaultCommandOptions(*prm_);
    uint8_t security = frontend::defaultSecurityFlags(*prm_);
    advance.blankBeforeErase = flag(options, PRR_OPT_BLANK_BEFORE_ERASE);
    advance.verifyAfterProgram = flag(options, PRR_OPT_VERIFY);
    advance.securityAfterProgram = flag(options, PRR_OPT_SECURITY);
    advance.checksumAfterProgram = flag(options, PRR_OPT_CHECKSUM);
    advance.disableProgram = flag(security, PRR_SEC_DISABLE_PROGRAM);
    advance.disableBlockErase = flag(security, PRR_SEC_DISABLE_BLOCK_ERASE);
    advance.disableChipErase = flag(security, PRR_SEC_DISABLE_CHIP_ERASE);
    advance.disableBootBlock = flag(security, PRR_SEC_DISABLE_BOOT_REWRITE);
}

void SetupSheet::reloadAdvanceFromPrm()
{
    if (prm_) {
        takePrmOptions();
    }
    advance.optionBoxesEnabled = true;
}

void SetupSheet::createAdvancePage()
{
    advance.created = true;
    advance.optionBoxesEnabled = true;
}

void SetupSheet::advanceShown()
{
    if (advance.reloadFromPrm) {
        reloadAdvanceFromPrm();
        advance.reloadFromPrm = false;
    }
}

void SetupSheet::disableChipEraseClicked(bool checked)
{
    // Unchecking clears the flag at once; checking needs Ok on the warning, and any other answer
    // leaves it 0.
    if (!checked) {
        advance.disableChipErase = 0;
        return;
    }
    BoxAnswer answer = window_.showBox(kChipEraseQuestion, BoxKind::Confirm);
    advance.disableChipErase = answer == BoxAnswer::Ok ? 1 : 0;
}

void SetupSheet::disableBootBlockClicked(bool checked)
{
    if (!checked) {
        advance.disableBootBlock = 0;
        return;
    }
    BoxAnswer answer = window_.showBox(kBootBlockQuestion, BoxKind::Confirm);
    advance.disableBootBlock = answer == BoxAnswer::Ok ? 1 : 0;
}

} // namespace torv::app
