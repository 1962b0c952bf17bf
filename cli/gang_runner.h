// Runs the command on every port at once (one flash context and one thread
// per port) and shows the summary table of a gang run.
#pragma once

#include "cli/device_run.h"
#include "cli/output.h"

#include <memory>
#include <vector>

namespace torv::cli {

// Runs every DeviceRun, each on a thread of its own when there are several.
std::vector<RunResult> runAll(const std::vector<std::unique_ptr<DeviceRun>>& runs);

// The table: port, device, result, bytes, time; with --json one object of kind "summary".
void showSummary(Output& output, const std::vector<RunResult>& results);

// 0 when every port succeeded, else 1.
int exitStatusOf(const std::vector<RunResult>& results);

} // namespace torv::cli
