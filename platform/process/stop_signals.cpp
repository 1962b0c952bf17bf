/*
 * One handler for SIGTERM, SIGHUP and SIGINT sets a flag and writes a byte to a pipe, for polling
 * code and an event loop respectively.
 */
#include "platform/process/stop_signals.h"

#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace torv::platform {

namespace {

// Process-wide by nature: a signal handler reaches nothing else.
int signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t stopSignal = 0;

void onStopSignal(int)
{
    stopSignal = 1;
    char byte = 1;
    // The pipe is non-blocking, so a full pipe drops the byte instead of stalling the handler; the
    // flag is set anyway.
    static_cast<void>(::write(signalPipe[1], &byte, 1));
}

} // namespace

void catchStopSignals()
{
    // A second call returns here because the pipe already exists.
    if (signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        ::sigaction(signal, &action, nullptr);
    }
}

bool stopRequested()
{
    return stopSignal != 0;
}

int stopSignalDescriptor()
{
    return signalPipe[0];
}

} // namespace torv::platform
