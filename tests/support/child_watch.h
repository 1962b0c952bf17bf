// Watching a started program from a test: its readiness for a signal and
// its end within a limit.
#pragma once

#include "platform/process/process.h"

#include <chrono>
#include <sys/types.h>

namespace torv::test {

// Waits up to `limit` for the child and gives its exit code (as
// ChildProcess::wait); kills it and gives -1 after that.
int waitWithLimit(platform::ChildProcess& child, std::chrono::milliseconds limit);

// True when the process has a handler for `signal` (SigCgt in /proc).
bool catchesSignal(pid_t pid, int signal);

} // namespace torv::test
