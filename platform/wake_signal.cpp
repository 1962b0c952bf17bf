/*
 * Implements the wake signal with a Linux eventfd, created non-blocking and close-on-exec, beside
 * an atomic flag and a condition variable. raise and clear change the flag and the descriptor
 * under one mutex, and sleepFor waits on that mutex.
 */
#include "platform/wake_signal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace torv::platform {

WakeSignal::WakeSignal() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeSignal::~WakeSignal()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void WakeSignal::raise()
{
    {
        // The flag and the descriptor change together, so that a clear never
        // leaves one raised without the other.
        std::lock_guard lock(mutex_);
        raised_.store(true, std::memory_order_release);
        if (fd_ >= 0) {
            uint64_t one = 1;
            [[maybe_unused]] auto written = ::write(fd_, &one, sizeof one);
        }
    }
    // Notified after the lock is released, so a woken sleeper can take the mutex at once.
    wake_.notify_all();
}

void WakeSignal::clear()
{
    std::lock_guard lock(mutex_);
    raised_.store(false, std::memory_order_release);
    if (fd_ >= 0) {
        uint64_t count = 0;
        // One read empties the eventfd counter however many raises came before; on an empty
        // counter the non-blocking read simply fails.
        [[maybe_unused]] auto taken = ::read(fd_, &count, sizeof count);
    }
}

bool WakeSignal::sleepFor(std::chrono::milliseconds duration)
{
    std::unique_lock lock(mutex_);
    // wait_for returns the predicate's last value, so the result is true only when the full time
    // passed without a raise.
    return !wake_.wait_for(lock, duration, [this] { return raised(); });
}

} // namespace torv::platform
