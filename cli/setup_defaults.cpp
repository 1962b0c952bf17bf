/*
 * Turns torv-cli's parsed options into a frontend setup request, lets the frontend choose the
 * setup against the PRM record, and adds the option that caused a failure to the error.
 * chooseSetup builds the request through setupRequestOf. The range comes either from the load
 * file's blocks (--range file) or from the --range text.
 */
#include "cli/setup_defaults.h"

namespace torv::cli {

frontend::SetupRequest setupRequestOf(const CliOptions& options,
                                      std::optional<frontend::BlockSpan> fileBlocks)
{
    frontend::SetupRequest request;
    // A command without a device has no range and writes no flags, as signature.
    request.command = deviceCommandOf(options.command).value_or(frontend::DeviceCommand::Signature);
    request.frequency = options.frequency;
    request.multiplyRate = options.multiplyRate;
    // The parsers' error text is not read here, because the values were checked when the command
    // line was parsed.
    std::string error;
    // With --range file the request gets a range only once the load file's blocks are known, and
    // the --range text is never parsed in that case.
    if (rangeFromFile(options) && fileBlocks) {
        // Blocks 2 to 5 of the load file give a block range 2–5.
        request.range = frontend::RangeRequest{PRR_RANGE_BLOCK, fileBlocks->first, fileBlocks->last};
    } else if (options.range && !rangeFromFile(options)) {
        request.range = parseRange(*options.range, error);
    }
    if (options.commandOptions) {
        request.commandOptions = parseCommandOptions(*options.commandOptions, error);
    }
    if (options.securityFlags) {
        request.securityFlags = parseSecurityFlags(*options.securityFlags, error);
    }
    return request;
}

namespace {

// The option that gives the value a setup error is about.
const char* optionOf(frontend::SetupField field)
{
    switch (field) {
    case frontend::SetupField::Frequency:
        return "--freq MHZ";
    case frontend::SetupField::MultiplyRate:
        return "--multiply RATE";
    case frontend::SetupField::Range:
        return "--range chip|block:S-E|area|file";
    case frontend::SetupField::SecurityFlags:
        return "--security LIST";
    // A field with no single option behind it gets no suffix.
    default:
        return nullptr;
    }
}

} // namespace

SetupChoice chooseSetup(const PrmRecord& prm, const CliOptions& options,
                        std::optional<frontend::BlockSpan> fileBlocks)
{
    SetupChoice choice = frontend::chooseSetup(prm, setupRequestOf(options, fileBlocks));
    // A failed frequency check with error "E" becomes "E (--freq MHZ)".
    if (const char* option = optionOf(choice.field); !choice.ok && option != nullptr) {
        choice.error += std::string(" (") + option + ")";
    }
    return choice;
}

} // namespace torv::cli
