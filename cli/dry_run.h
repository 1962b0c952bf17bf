// --dry-run: what a device command would do, resolved as for a real run
// (the PRM file's defaults, the options, the range, the ports and the load
// file's image), printed instead of being sent to a port.
#pragma once

#include "cli/cli_options.h"
#include "cli/output.h"
#include "cli/port_args.h"
#include "cli/setup_defaults.h"

#include <vector>

namespace torv::cli {

struct DryRunPlan {
    const CliOptions* options = nullptr;
    const PrmRecord* prm = nullptr;
    const SetupChoice* choice = nullptr;
    const std::vector<PortTarget>* ports = nullptr;
    const LoadImage* image = nullptr; // null without a load file
};

// Prints the resolution as text lines and, with --json, one object.
void showDryRun(Output& output, const DryRunPlan& plan);

} // namespace torv::cli
