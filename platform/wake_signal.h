// A one-way signal that ends waits early: raised once (when a handle closes),
// it wakes sleepers at once and makes its file descriptor readable, so that
// blocking serial reads that poll it return too.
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
