// The notify target handed to the library: its post() runs on a library
// thread once per record and only queues the notice; the front end's own thread
// takes the notices off the queue and fetches one record for each.
#pragma once

#include "control/torvctl.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace torv::frontend {

class NoticeQueue {
public:
    NoticeQueue();
    NoticeQueue(const NoticeQueue&) = delete;
    NoticeQueue& operator=(const NoticeQueue&) = delete;

    // The target to pass to PRRFlshOpen or PRRHexOpen; valid as long as
    // this queue lives.
    PRRNotifyTarget* target() { return &slot_.target; }

    // The next notice's message number, waiting up to `timeout`.
    std::optional<uint32_t> wait(std::chrono::milliseconds timeout);
    // The next notice if one is queued, without waiting.
    std::optional<uint32_t> poll();

    // Called on the posting (library) thread after each notice has been
    // queued, for a front end whose own thread sleeps in an event loop (a
    // window program posts itself a queued call from here). Set it before
    // the queue's target is handed to the library; it must be thread-safe.
    void setWake(std::function<void()> wake) { wake_ = std::move(wake); }

private:
    struct Slot {
        PRRNotifyTarget target; // first member: the library's pointer leads back to the slot
        NoticeQueue* owner;
    };
    static void post(PRRNotifyTarget* self, uint32_t message, uintptr_t wParam, intptr_t lParam);
    void push(uint32_t message);

    Slot slot_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<uint32_t> notices_;
    std::function<void()> wake_;
};

} // namespace torv::frontend
