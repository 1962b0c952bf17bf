// Running one package setup program and following the status-file handshake:
// wait until it writes [STATUS] INEXEC (or ends before that), then until it
// ends and INEXEC is gone, then a short settling pause. Every wait polls, so
// the window keeps answering and the user can give a wait up; a setup that
// hangs or dies leaving INEXEC behind is then stopped.
#pragma once

#include "installers/package/install_window.h"
#include "installers/package/status_file.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace torv::install {

struct HandshakeTiming {
    std::chrono::milliseconds poll{50};
    std::chrono::milliseconds settle{1000};
    // How long a setup that is given up has to end after SIGTERM before SIGKILL.
    std::chrono::milliseconds termGrace{2000};
};

enum class SetupOutcome { finished, notStarted, gaveUp };

struct SetupRun {
    SetupOutcome outcome = SetupOutcome::notStarted;
    std::string error; // why it did not start
};

// The program `name` in `folder`: the exact name, then any case, then (for a
// name ending in ".EXE") the name without it, exact then any case.
[[nodiscard]] std::optional<std::filesystem::path> findProgram(const std::filesystem::path& folder,
                                                               std::string_view name);

// The arguments after the program: " /z\"-a1\"" (or -a2) and " /runas",
// split by the command-line rules.
[[nodiscard]] std::vector<std::string> packageSetupArguments(bool secondRun);

// Starts `argv` in `folder` and follows the handshake through `status`.
[[nodiscard]] SetupRun runPackageSetup(const std::vector<std::string>& argv,
                                       const std::filesystem::path& folder, const StatusFile& status,
                                       InstallWindow& window, const HandshakeTiming& timing);

} // namespace torv::install
