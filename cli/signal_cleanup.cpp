/*
 * Handles SIGINT, SIGTERM and SIGHUP. The first signal asks the running work to stop through
 * requestInterrupt, unless endAtFirstSignal was called. A later signal, or the first one in that
 * case, removes every registered path and raises the signal again with default handling. Paths sit
 * in a fixed array of fixed-size slots, so the handler needs no allocation.
 */
#include "cli/signal_cleanup.h"

#include "cli/device_run.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace torv::cli {

namespace {

constexpr size_t kSlots = 64;
constexpr size_t kPathBytes = 4096;

// Written by the main thread before the slot is marked used; read by the
// handler only while it is.
struct CleanupSlot {
    std::atomic<bool> used{false};
    std::array<char, kPathBytes> path{};
};

std::array<CleanupSlot, kSlots> gSlots;
std::atomic<int> gSignals{0};
std::atomic<bool> gNothingToAbort{false};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "used from a signal handler");

// Links before their folder: the slots are taken in that order, removed in reverse.
void removeAll()
{
    // Goes from the last slot to the first. unlink fails on a folder, which rmdir then removes
    // after the links registered after it.
    for (size_t i = kSlots; i-- > 0;) {
        if (gSlots[i].used.load()) {
            const char* path = gSlots[i].path.data();
            if (::unlink(path) != 0) {
                ::rmdir(path);
            }
        }
    }
}

void onSignal(int signal)
{
    // fetch_add returns the earlier count, so only the first signal can take the interrupt path.
    if (gSignals.fetch_add(1) == 0 && !gNothingToAbort.load()) {
        requestInterrupt();
        return;
    }
    removeAll();
    // Default handling is restored first, so the raised signal, delivered once the handler
    // returns, ends the process with that signal's usual status.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    ::raise(signal);
}

} // namespace

void installSignalHandlers()
{
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // All three signals are blocked while the handler runs, so a second signal waits instead
        // of nesting inside removeAll.
        sigaddset(&action.sa_mask, signal);
    }
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
}

void endAtFirstSignal()
{
    gNothingToAbort.store(true);
}

bool addCleanupPath(const std::string& path)
{
    // The path and its terminating null must fit in 4096 bytes.
    if (path.size() >= kPathBytes) {
        return false;
    }
    for (CleanupSlot& slot : gSlots) {
        if (!slot.used.load()) {
            // The path is copied before the slot is marked used, so the handler never reads a
            // half-written path.
            std::memcpy(slot.path.data(), path.c_str(), path.size() + 1);
            slot.used.store(true);
            return true;
        }
    }
    return false;
}

void dropCleanupPath(const std::string& path)
{
    for (CleanupSlot& slot : gSlots) {
        // Every slot holding this path is freed, so a path that was added twice is dropped from
        // both slots.
        if (slot.used.load() && path == slot.path.data()) {
            slot.used.store(false);
        }
    }
}

} // namespace torv::cli
