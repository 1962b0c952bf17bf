// A signal that ends waits early: raised (when a handle closes, or a command
// is aborted), it wakes sleepers at once and makes its file descriptor
// readable, so that blocking serial reads that poll it return too. It stays
// raised until its owner clears it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace torv::platform {

class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    void raise();
    // Lowers the signal and empties its descriptor.
    void clear();
    [[nodiscard]] bool raised() const { return raised_.load(std::memory_order_acquire); }
    // Readable (POLLIN) once raised; -1 if no descriptor could be made.
    [[nodiscard]] int fd() const { return fd_; }
    // Sleeps for the time given; false when the signal was raised.
    bool sleepFor(std::chrono::milliseconds duration);

private:
    std::atomic<bool> raised_{false};
    int fd_ = -1;
    std::mutex mutex_;
    std::condition_variable wake_;
};

} // namespace torv::platform
