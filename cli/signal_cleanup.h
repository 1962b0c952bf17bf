// Signals of a torv-cli run. The first SIGINT, SIGTERM or SIGHUP asks the
// runs to abort (requestInterrupt); a second one ends the program at once,
// after removing the files registered here (the private port folder and its
// links), so that nothing is left behind on any exit path.
#pragma once

#include <string>

namespace torv::cli {

// Installed first in main, before anything that must be cleaned up exists.
void installSignalHandlers();

// For a run with nothing to abort (no device): the first signal ends it.
void endAtFirstSignal();

// A file or empty folder that a second signal removes; false when no slot
// is free (the path is then only removed by its owner).
bool addCleanupPath(const std::string& path);
// The owner has removed the path itself.
void dropCleanupPath(const std::string& path);

} // namespace torv::cli
