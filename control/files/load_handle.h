// What a load image owns beyond its public record: the reader thread, its
// message queue, the file buffer and the image. The public LoadImage block is
// the first member, so the handle the caller holds lives exactly as long as
// the runtime; its opaque `readerThread` field points back here.
#pragma once

#include "control/files/page_buffer.h"
#include "control/files/text_fetch.h"
#include "control/torvctl.h"
#include "platform/message_queue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace torv::loadfile {

struct LoadHandle {
    LoadImage record{}; // zero-filled, as the caller expects
    std::string path;   // the whole path (record.path may be cut to 255 characters)
    // Shared with the fetch thread, which may still be reading into it for a
    // moment after a close.
    std::shared_ptr<PageBuffer> fileBuffer;
    PageBuffer image; // written by the reader before status becomes complete
    // Reads the file into fileBuffer from the open on; the reader drops it
    // once the file is read.
    std::optional<TextFetch> fetch;

    platform::MessageQueue queue;
    // Counts posts to `queue`, so that the reader can look for a message
    // between two records without taking the queue's lock.
    std::atomic<uint32_t> posts{0};
    // Set by PRRHexClose: no record is written or announced from then on.
    std::atomic<bool> closing{false};

    std::mutex endMutex;
    std::condition_variable endSignal;
    bool ended = false; // the reader thread has left its loop

    std::thread reader;

    void post(uint32_t code)
    {
        queue.post({code, 0, 0});
        posts.fetch_add(1, std::memory_order_release);
    }

    void markEnded()
    {
        {
            std::lock_guard lock(endMutex);
            ended = true;
        }
        endSignal.notify_all();
    }

    bool waitEnded(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(endMutex);
        return endSignal.wait_for(lock, limit, [this] { return ended; });
    }
};

// The process-wide registry of live handles: those returned by PRRHexOpen and
// not yet given to PRRHexClose. It owns them together with their reader
// thread, which keeps its own reference until it ends.
void registerHandle(const std::shared_ptr<LoadHandle>& handle);
// Removes a live handle and hands it over; null when the handle is not live.
std::shared_ptr<LoadHandle> unregisterHandle(const LoadImage* image);
// The live handle, or null.
std::shared_ptr<LoadHandle> findHandle(const LoadImage* image);

} // namespace torv::loadfile
