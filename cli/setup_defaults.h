// The DeviceSetup and RangeSelection of a run: the PRM file's defaults as the
// setup sheet offers them after reading the file, overridden by the options.
#pragma once

#include "cli/cli_options.h"
#include "control/torvctl.h"

#include <string>

namespace torv::cli {

struct SetupChoice {
    bool ok = false;
    std::string error; // why the options and the PRM file give no usable setup
    DeviceSetup setup{};
    RangeSelection range{};
};

// Defaults from the PRM record:
// - frequency and multiply rate: defaultFrequency and defaultMultiplyRate as
//   the sheet shows them ("%.2f") and reads them back;
// - range: the first kind that supportedCommands allows (bits 0-2: chip,
//   block, area), blocks defaultStartBlock..defaultEndBlock;
// - command options: optsetByte1 bits 0-3;
// - security flags: optionBits bits 0, 1, 2 and 4 (program, block erase,
//   chip erase, boot block).
// A flag that cannot be undone on the device (chip erase, boot block) is
// written only when the options name it: it is refused when it would come
// from the PRM file's defaults alone.
SetupChoice chooseSetup(const PrmRecord& prm, const CliOptions& options);

// Bytes that one program or verify pass streams for this range (block mode:
// start of the first selected block to the end of the last); 0 when the PRM
// file has no block table.
uint64_t streamBytes(const PrmRecord& prm, const RangeSelection& range);

// The frequency or multiply rate as the sheet shows it and reads it back.
double sheetValue(double value);

} // namespace torv::cli
