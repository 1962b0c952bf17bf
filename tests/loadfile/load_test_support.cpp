/*
 * Supports the load-file tests by turning load progress into data the test can check. The handle's
 * notify target is a Collector that counts each notice under a mutex on the reader thread.
 * fetchUntilDone, on the test's thread, waits on that count and pulls one progress record per
 * notice until a phase-5 record arrives. loadText writes a text to a temporary file, loads it
 * through the public exports, copies the outcome into a Loaded and closes the handle.
 */
#include "load_test_support.h"

#include "control/files/load_image_access.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <stdlib.h>

namespace loadtest {

Collector::Collector() : notice_{{&Collector::post}, this} {}

void Collector::post(PRRNotifyTarget* self, uint32_t message, uintptr_t, intptr_t)
{
    // The callback gets the address of notice_.base, the first member of Notice, so this cast
    // recovers the owning Collector.
    Collector& owner = *reinterpret_cast<Notice*>(self)->owner;
    int count = 0;
    {
        std::lock_guard lock(owner.mutex_);
        count = ++owner.notices_;
        owner.messages_.push_back(message);
    }
    // Notifying after the lock is released spares the woken waiter a wait on mutex_; onNotice also
    // runs unlocked, so it may call notices().
    owner.arrived_.notify_all();
    if (owner.onNotice) {
        owner.onNotice(count);
    }
}

bool Collector::fetchUntilDone(LoadImage* image, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // This waits only until notices_ exceeds records_.size(), which keeps fetches to one
            // per notice: with 3 notices and 2 records, exactly one more fetch happens. A single
            // deadline covers the whole loop.
            if (!arrived_.wait_until(lock, deadline,
                                     [&] { return notices_ > static_cast<int>(records_.size()); })) {
                return false;
            }
        }
        // The record is fetched after the lock is dropped, so post() on the reader thread never
        // waits on this call.
        records_.push_back(*PRRHexGetProg(image));
        if (records_.back().phase == 5) {
            return true;
        }
    }
}

bool Collector::waitNotices(int count, std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, limit, [&] { return notices_ >= count; });
}

int Collector::notices() const
{
    std::lock_guard lock(mutex_);
    return notices_;
}

std::vector<uint32_t> Collector::messages() const
{
    std::lock_guard lock(mutex_);
    return messages_;
}

int32_t statusOf(LoadImage* image)
{
    return std::atomic_ref<int32_t>(image->status).load(std::memory_order_acquire);
}

bool waitStatus(LoadImage* image, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (statusOf(image) == PRR_LOAD_READING) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

Loaded loadText(const std::string& content)
{
    TempDir dir;
    const std::string file = dir.write("load.hex", content);
    Collector collector;
    Loaded out;
    LoadImage* image = PRRHexOpen(file.c_str(), collector.target(), PRR_NOTIFY_LOAD, nullptr);
    if (image == nullptr) {
        return out;
    }
    out.opened = true;
    if (collector.fetchUntilDone(image)) {
        out.code = collector.records().back().code;
        out.lastText = collector.records().back().text;
        out.status = statusOf(image);
        if (out.status == PRR_LOAD_FAILED) {
            out.failLine = image->failLine;
            // strnlen keeps the copy inside failText even when it holds no terminator.
            out.failText = std::string(image->failText, strnlen(image->failText, sizeof image->failText));
        }
        if (out.status == PRR_LOAD_COMPLETE) {
            out.rangeStart = image->rangeStart;
            out.rangeEnd = image->rangeEnd;
            out.imageStart = image->imageStart;
            out.imageLength = image->imageLength;
            out.checksum = image->imageChecksum;
            const uint8_t* bytes = torv::hexGetImage(image);
            if (bytes != nullptr) {
                out.image.assign(bytes, bytes + PRR_IMAGE_SIZE);
            }
        }
    }
    // The handle holds the collector's target, so it is closed here, before the collector goes out
    // of scope.
    PRRHexClose(image);
    return out;
}

} // namespace loadtest
