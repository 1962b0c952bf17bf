// Exit status of torv-cli.
#pragma once

namespace torv::cli {

enum ExitStatus : int {
    kExitOk = 0,           // the command succeeded
    kExitDeviceFailed = 1, // the device command failed (an error record, "not blank.", ...)
    kExitUsage = 2,        // bad usage, or an input file that cannot be used
};

} // namespace torv::cli
