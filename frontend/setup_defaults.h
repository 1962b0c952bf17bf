// The DeviceSetup and RangeSelection of a run: the PRM file's defaults as the
// setup sheet offers them after reading the file, overridden by the user's
// choices.
#pragma once

#include "frontend/device_command.h"

#include "control/torvctl.h"

#include <cstdint>
#include <optional>
#include <string>

namespace torv::frontend {

// The area kind of RangeSelection (chip and block are in the header).
inline constexpr uint8_t kRangeArea = 4;

// A range kind with optional blocks; a missing block is the PRM file's default.
struct RangeRequest {
    uint8_t kind = 0; // PRR_RANGE_CHIP, PRR_RANGE_BLOCK or kRangeArea
    std::optional<uint32_t> startBlock;
    std::optional<uint32_t> endBlock;
};

// What the user chose; every field left empty takes the PRM file's default.
struct SetupRequest {
    DeviceCommand command = DeviceCommand::Signature;
    std::optional<double> frequency;
    std::optional<double> multiplyRate;
    std::optional<RangeRequest> range;
    std::optional<uint8_t> commandOptions; // PRR_OPT_* bits
    std::optional<uint8_t> securityFlags;  // PRR_SEC_* bits
};

// The value a setup error is about, so that a front end can point at the
// control (or option) that gives it.
enum class SetupField { None, Frequency, MultiplyRate, Range, SecurityFlags };

struct SetupChoice {
    bool ok = false;
    std::string error; // why the request and the PRM file give no usable setup, in neutral words
    SetupField field = SetupField::None;
    DeviceSetup setup{};
    RangeSelection range{};
};

// An inclusive span of allowed values.
struct ValueLimits {
    double min = 0;
    double max = 0;
};

// What the library accepts at all: the frequency in MHz, and a multiply rate
// that keeps the device clock a sound number.
inline constexpr ValueLimits kFrequencyLimits{0.01, 100.0};
inline constexpr ValueLimits kMultiplyLimits{0.01, 100.0};

// The PRM file's RANSET spans (frequency: its first two values; multiply
// rate: its third and fourth, in either order), within the limits above;
// those limits when the file gives none.
[[nodiscard]] ValueLimits frequencyLimits(const PrmRecord& prm);
[[nodiscard]] ValueLimits multiplyLimits(const PrmRecord& prm);

// Defaults from the PRM record:
// - frequency and multiply rate: defaultFrequency and defaultMultiplyRate as
//   the sheet shows them ("%.2f") and reads them back; a value the request
//   gives must lie within frequencyLimits / multiplyLimits (NaN never does);
// - range (for a command that uses one): the first kind that supportedCommands allows (bits 0-2: chip,
//   block, area), blocks defaultStartBlock..defaultEndBlock;
// - command options: optsetByte1 bits 0-3;
// - security flags: optionBits bits 0, 1, 2 and 4 (program, block erase,
//   chip erase, boot block).
// A flag that cannot be undone on the device (chip erase, boot block) is
// written only when the request names it: it is refused when it would come
// from the PRM file's defaults alone. The error texts name no front end's
// controls: `field` says which value is wrong.
[[nodiscard]] SetupChoice chooseSetup(const PrmRecord& prm, const SetupRequest& request);

// Bytes that one program or verify pass streams for this range (block mode:
// start of the first selected block to the end of the last); 0 when the PRM
// file has no block table.
[[nodiscard]] uint64_t streamBytes(const PrmRecord& prm, const RangeSelection& range);

// The frequency or multiply rate as the sheet shows it and reads it back.
[[nodiscard]] double sheetValue(double value);

// The PRM file's default command options (PRR_OPT_* bits of its first OPTSET
// value) and security flags (PRR_SEC_* bits of its second).
[[nodiscard]] uint8_t defaultCommandOptions(const PrmRecord& prm);
[[nodiscard]] uint8_t defaultSecurityFlags(const PrmRecord& prm);

} // namespace torv::frontend
