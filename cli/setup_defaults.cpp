#include "cli/setup_defaults.h"

namespace torv::cli {

frontend::SetupRequest setupRequestOf(const CliOptions& options)
{
    frontend::SetupRequest request;
    // A command without a device has no range and writes no flags, as signature.
    request.command = deviceCommandOf(options.command).value_or(frontend::DeviceCommand::Signature);
    request.frequency = options.frequency;
    request.multiplyRate = options.multiplyRate;
    std::string error;
    if (options.range) {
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

SetupChoice chooseSetup(const PrmRecord& prm, const CliOptions& options)
{
    return frontend::chooseSetup(prm, setupRequestOf(options));
}

} // namespace torv::cli
