// The two input files of a device command as torv-cli shows them: the
// front-end library reads and checks them; the reader's records are shown
// as they arrive.
#pragma once

#include "cli/output.h"
#include "frontend/input_files.h"

#include <string>

namespace torv::cli {

using frontend::kLoadFileError;
using frontend::kLoadFinalStage;
using frontend::kPrmChecksumError;
using frontend::kPrmNotSupported;
using frontend::kPrmReadError;
using frontend::LoadResult;
using frontend::PrmChecks;
using frontend::readPrm;

// Reads the load file (in the format `spec` gives) until the reader has finished. The reader's final
// text is shown as a transcript line when `showText`, its records as JSON
// objects; a failure record is always shown.
[[nodiscard]] LoadResult readLoadFile(const std::string& path, const frontend::InputSpec& spec,
                                      Output& output, bool showText = true);

} // namespace torv::cli
