// The operator's device settings: what the setup sheet edits, the settings
// file stores and every connect is built from.
#pragma once

#include "control/torvctl.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace torv::app {

struct DeviceSettings {
    std::string prmPath;
    std::string sheetPrmPath;
    std::string loadPath;
    int32_t prmIndex = -1;
    int32_t portIndex = -1;  // COM number minus 1; -1: none
    int32_t speedIndex = -1; // 0 9600, 1 19200, 2 38400, 3 115200; -1: none
    std::string frequencyText;
    std::string multiplyText;
    int32_t operationMode = -1; // 0 Chip, 1 Block, 2 Area; -1: none
    int32_t startBlockIndex = -1;
    int32_t endBlockIndex = -1;
    int32_t showAddress = 0;
    int32_t blankBeforeErase = 0;
    int32_t verifyAfterProgram = 0;
    int32_t securityAfterProgram = 0;
    int32_t checksumAfterProgram = 0;
    uint8_t commandOptions = 15;
    int32_t disableChipErase = 0;
    int32_t disableBlockErase = 0;
    int32_t disableProgram = 0;
    int32_t disableBootBlock = 0;
    int32_t resetMessage = 0;
    int32_t visibleReset = 0;
    int32_t autoOption = 0;
    int32_t selectiveProgram = 0;
    std::string selStartText;
    std::string selEndText;
};

inline constexpr int32_t kModeChip = 0;
inline constexpr int32_t kModeBlock = 1;
inline constexpr int32_t kModeArea = 2;
inline constexpr uint8_t kRangeKindArea = 4;

// blankBeforeErase + 2 x verify + 4 x security + 8 x checksum.
[[nodiscard]] uint8_t commandOptionsOf(const DeviceSettings& settings);
// The PRR_SEC_* bits of the four security flags.
[[nodiscard]] uint8_t securityFlagsOf(const DeviceSettings& settings);

// A decimal floating-point number at the start of `text` (leading blanks,
// optional sign, digits, point, exponent); 0 when the text holds none. The
// reading never depends on the process locale.
[[nodiscard]] double decimalValue(std::string_view text);

// The COM number of a stored port index (index 0 is COM1), wide enough for any
// stored index: TORV.INI may hold any 32-bit number there.
[[nodiscard]] constexpr int64_t comNumber(int32_t portIndex)
{
    return int64_t{portIndex} + 1;
}

// The record sent with every connect; a port index outside 0 to 65534 (which
// the controller refuses before it connects) gives port 0.
[[nodiscard]] DeviceSetup buildDeviceSetup(const DeviceSettings& settings);

// Fills `range` from the settings; -1 block positions take the PRM file's
// defaults (0 with no PRM file). An unknown mode leaves the kind as it is.
void fillRange(RangeSelection& range, const DeviceSettings& settings, const PrmRecord* prm);

} // namespace torv::app
