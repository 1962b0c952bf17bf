/*
 * Drives a flash context from a test thread. The context calls onPost for each notice, and onPost
 * only counts the notice under the mutex and wakes waiters. The test thread later fetches one
 * progress record per counted notice in fetchPendingLocked. run() and connect() discard older
 * records, post a command, then wait until the context's idle count changes, which marks the end
 * of that command's chain, and return what was fetched. waitForText only looks at the collected
 * records, and drain() hands them over and empties the list.
 */
#include "tests/support/flash_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace torv::test {

FlashSession::FlashSession()
{
    target_.base.post = &FlashSession::onPost;
    target_.owner = this;
    ctx_ = PRRFlshOpen(&target_.base, PRR_NOTIFY_FLASH, "test");
    if (!ctx_) {
        ADD_FAILURE() << "PRRFlshOpen failed";
    }
}

FlashSession::~FlashSession()
{
    if (ctx_) {
        PRRFlshClose(ctx_);
    }
}

void FlashSession::onPost(PRRNotifyTarget* self, uint32_t message, uintptr_t, intptr_t)
{
    // The cast holds because base is Target's first member, so the notify target given to
    // PRRFlshOpen sits at the Target's address.
    auto* target = reinterpret_cast<Target*>(self);
    EXPECT_EQ(message, PRR_NOTIFY_FLASH);
    {
        std::lock_guard lock(target->owner->mutex_);
        ++target->owner->pendingNotices_;
    }
    target->owner->notified_.notify_all();
}

void FlashSession::fetchPendingLocked(std::unique_lock<std::mutex>&)
{
    // A null record from PRRFlshGetProg still uses up its notice, so the count always ends at
    // zero.
    for (; pendingNotices_ > 0; --pendingNotices_) {
        ProgressRecord* record = PRRFlshGetProg(ctx_);
        if (record) {
            records_.push_back(*record);
        }
    }
}

uint32_t FlashSession::idle() const
{
    // An acquire load, since the worker changes idleCount on its own thread. It gives 0 when no
    // context was opened.
    return ctx_ ? __atomic_load_n(&ctx_->idleCount, __ATOMIC_ACQUIRE) : 0;
}

bool FlashSession::waitIdleAfter(uint32_t sinceIdle, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mutex_);
    for (;;) {
        fetchPendingLocked(lock);
        if (idle() != sinceIdle) {
            fetchPendingLocked(lock); // notices of the chain's last records
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        // The idle count is not signalled: look again at least every 2 ms.
        notified_.wait_for(lock, 2ms);
    }
}

std::vector<ProgressRecord> FlashSession::run(const std::function<void()>& post,
                                              std::chrono::milliseconds timeout)
{
    // The idle count is read before the command is posted, so the return to idle that ends this
    // command shows as a different value.
    uint32_t before = idle();
    {
        std::unique_lock lock(mutex_);
        fetchPendingLocked(lock);
        // Notices left from earlier commands are fetched and thrown away, so only this command's
        // records are returned.
        records_.clear();
    }
    post();
    if (!waitIdleAfter(before, timeout)) {
        ADD_FAILURE() << "the worker did not return to idle in time";
    }
    return drain();
}

std::vector<ProgressRecord> FlashSession::connect(const DeviceSetup& setup, const PrmRecord* prm,
                                                  std::chrono::milliseconds timeout)
{
    return run([&] { EXPECT_EQ(PRRFlshReset(ctx_, &setup, prm), 0); }, timeout);
}

bool FlashSession::waitForText(const std::string& text, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mutex_);
    for (;;) {
        fetchPendingLocked(lock);
        if (hasText(records_, text)) {
            return true;
        }
        // On time-out, notices that came in at the last moment are fetched once more before the
        // final check.
        if (notified_.wait_until(lock, deadline) == std::cv_status::timeout) {
            fetchPendingLocked(lock);
            return hasText(records_, text);
        }
    }
}

std::vector<ProgressRecord> FlashSession::drain()
{
    std::unique_lock lock(mutex_);
    fetchPendingLocked(lock);
    std::vector<ProgressRecord> out;
    out.swap(records_);
    return out;
}

std::vector<std::string> texts(const std::vector<ProgressRecord>& records)
{
    std::vector<std::string> out;
    for (const auto& r : records) {
        out.emplace_back(r.text);
    }
    return out;
}

std::vector<int> errorCodes(const std::vector<ProgressRecord>& records)
{
    std::vector<int> out;
    for (const auto& r : records) {
        if (r.code != PRR_OK) {
            out.push_back(r.code);
        }
    }
    return out;
}

const ProgressRecord* connectResult(const std::vector<ProgressRecord>& records)
{
    auto it = std::find_if(records.begin(), records.end(), [](const ProgressRecord& r) {
        return r.phase == PRR_PHASE_CONNECT && r.code == PRR_OK && r.text[0] == '\0' && r.percent == 100;
    });
    return it == records.end() ? nullptr : &*it;
}

bool hasText(const std::vector<ProgressRecord>& records, const std::string& text)
{
    return std::any_of(records.begin(), records.end(),
                       [&](const ProgressRecord& r) { return text == r.text; });
}

} // namespace torv::test
