/*
 * Carries the library's notify calls over to a waiting thread. post finds the queue from the
 * target pointer, and push appends the message under the mutex, wakes one waiter and calls the
 * optional wake hook. wait and poll take messages in arrival order.
 */
#include "frontend/notice_queue.h"

#include <type_traits>

namespace torv::frontend {

NoticeQueue::NoticeQueue() : slot_{{&NoticeQueue::post}, this} {}

void NoticeQueue::post(PRRNotifyTarget* self, uint32_t message, uintptr_t, intptr_t)
{
    static_assert(std::is_standard_layout_v<Slot>);
    // The cast back is valid because Slot is standard-layout and target is its first member.
    reinterpret_cast<Slot*>(self)->owner->push(message);
}

void NoticeQueue::push(uint32_t message)
{
    {
        std::lock_guard lock(mutex_);
        notices_.push_back(message);
    }
    // Notified after the lock is released, so the woken waiter does not block on the mutex.
    ready_.notify_one();
    if (wake_) {
        wake_();
    }
}

std::optional<uint32_t> NoticeQueue::wait(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    if (!ready_.wait_for(lock, timeout, [this] { return !notices_.empty(); })) {
        return std::nullopt;
    }
    uint32_t message = notices_.front();
    notices_.pop_front();
    return message;
}

std::optional<uint32_t> NoticeQueue::poll()
{
    return wait(std::chrono::milliseconds(0));
}

} // namespace torv::frontend
