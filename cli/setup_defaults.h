// torv-cli's options as a setup request: the PRM file's defaults overridden
// by --freq, --multiply, --range, --options and --security.
#pragma once

#include "cli/cli_options.h"
#include "frontend/setup_defaults.h"

namespace torv::cli {

using frontend::SetupChoice;
using frontend::sheetValue;
using frontend::streamBytes;

// The request of the parsed options; the option values were checked while
// the command line was parsed.
[[nodiscard]] frontend::SetupRequest setupRequestOf(const CliOptions& options);

[[nodiscard]] SetupChoice chooseSetup(const PrmRecord& prm, const CliOptions& options);

} // namespace torv::cli
