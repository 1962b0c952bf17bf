// The end of the desktop session (SIGTERM, SIGHUP, SIGINT) as seen by the
// window thread: a flag that the waits look at, and a descriptor that becomes
// readable, for a QSocketNotifier that closes the window. The handler only
// sets the flag and writes one byte.
#pragma once

namespace torv::platform {

// Installs the handlers (once per process).
void catchStopSignals();
[[nodiscard]] bool stopRequested();
// The read end of the signal pipe; -1 before catchStopSignals.
[[nodiscard]] int stopSignalDescriptor();

} // namespace torv::platform
