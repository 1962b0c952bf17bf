// Per-thread message queue: the stand-in for thread messages. Any thread
// posts; the owning thread peeks (with removal) or blocks for the first
// message whose code lies in a filter range. Messages outside the range stay
// queued. Closing the queue wakes every waiter; a closed queue takes no posts.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace torv::platform {

struct Message {
    uint32_t code = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

class MessageQueue {
public:
    using Clock = std::chrono::steady_clock;

    // Appends a message; false when the queue is closed.
    bool post(Message message);
    // Removes and returns the first message with first <= code <= last.
    std::optional<Message> peek(uint32_t first, uint32_t last);
    // Blocks until a message in the range arrives; nullopt once closed.
    std::optional<Message> get(uint32_t first, uint32_t last);
    // As get, but gives up at the deadline (nullopt) as well.
    std::optional<Message> getUntil(uint32_t first, uint32_t last, Clock::time_point deadline);
    // True when a message in the range is queued (nothing removed).
    bool has(uint32_t first, uint32_t last) const;
    void close();
    bool closed() const;

private:
    std::optional<Message> takeLocked(uint32_t first, uint32_t last);

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Message> messages_;
    bool closed_ = false;
};

} // namespace torv::platform
