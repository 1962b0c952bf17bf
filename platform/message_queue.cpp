/*
 * A mutex-guarded deque of messages with a condition variable that wakes waiting readers. Every
 * reader looks for the first message in its code range through takeLocked, so filtered reads take
 * matching messages while the others keep their places. close sets a flag that refuses further
 * posts and ends blocking waits.
 */
#include "platform/message_queue.h"

#include <algorithm>

namespace torv::platform {

bool MessageQueue::post(Message message)
{
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return false;
        }
        messages_.push_back(message);
    }
    // Notifying after the lock is released lets a woken reader take the mutex at once; notify_all
    // wakes every waiter because each may be filtering a different range.
    arrived_.notify_all();
    return true;
}

// The caller must hold mutex_. Scanning from the front returns messages in posting order: with
// codes 5 then 12 queued, range 10–20 takes 12 and leaves 5 queued.
std::optional<Message> MessageQueue::takeLocked(uint32_t first, uint32_t last)
{
    auto it = std::find_if(messages_.begin(), messages_.end(),
                           [&](const Message& m) { return m.code >= first && m.code <= last; });
    if (it == messages_.end()) {
        return std::nullopt;
    }
    Message found = *it;
    messages_.erase(it);
    return found;
}

std::optional<Message> MessageQueue::peek(uint32_t first, uint32_t last)
{
    std::lock_guard lock(mutex_);
    return takeLocked(first, last);
}

std::optional<Message> MessageQueue::get(uint32_t first, uint32_t last)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (auto m = takeLocked(first, last)) {
            return m;
        }
        // Messages still queued are handed out after close; nullopt comes only once nothing in
        // range is left.
        if (closed_) {
            return std::nullopt;
        }
        // The loop checks the queue again after every wake, which also covers spurious wakeups.
        arrived_.wait(lock);
    }
}

std::optional<Message> MessageQueue::getUntil(uint32_t first, uint32_t last, Clock::time_point deadline)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (auto m = takeLocked(first, last)) {
            return m;
        }
        if (closed_) {
            return std::nullopt;
        }
        if (arrived_.wait_until(lock, deadline) == std::cv_status::timeout) {
            // One last look at the deadline catches a message posted just as the wait timed out.
            return takeLocked(first, last);
        }
    }
}

bool MessageQueue::has(uint32_t first, uint32_t last) const
{
    std::lock_guard lock(mutex_);
    return std::any_of(messages_.begin(), messages_.end(),
                       [&](const Message& m) { return m.code >= first && m.code <= last; });
}

void MessageQueue::close()
{
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    arrived_.notify_all();
}

bool MessageQueue::closed() const
{
    std::lock_guard lock(mutex_);
    return closed_;
}

} // namespace torv::platform
