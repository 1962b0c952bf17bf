// torv-cli's options as a setup request: the PRM file's defaults overridden
// by --freq, --multiply, --range, --options and --security.
#pragma once

#include "cli/cli_options.h"
#include "frontend/image_checks.h"
#include "frontend/setup_defaults.h"

namespace torv::cli {

using frontend::SetupChoice;
using frontend::sheetValue;
using frontend::streamBytes;

// The request of the parsed options; the option values were checked while
// the command line was parsed.
[[nodiscard]] frontend::SetupRequest
setupRequestOf(const CliOptions& options, std::optional<frontend::BlockSpan> fileBlocks = std::nullopt);

// `fileBlocks`: the blocks of --range file, once the load file is read.
[[nodiscard]] SetupChoice chooseSetup(const PrmRecord& prm, const CliOptions& options,
                                      std::optional<frontend::BlockSpan> fileBlocks = std::nullopt);

} // namespace torv::cli
