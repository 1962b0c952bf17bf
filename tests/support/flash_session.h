// A flash context for tests: opens it with a notify target that counts the
// notices, fetches exactly one record per notice on the test thread, and
// waits for the worker's return to idle (FlashContext.idleCount) to know that
// a command's whole chain has ended.
#pragma once

#include "control/torvctl.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace torv::test {

using namespace std::chrono_literals;

class FlashSession {
public:
    FlashSession();
    ~FlashSession(); // closes the context
    FlashSession(const FlashSession&) = delete;
    FlashSession& operator=(const FlashSession&) = delete;

    FlashContext* ctx() const { return ctx_; }

    // Calls `post` (which posts one command), waits until the worker has
    // returned to idle after it, and returns the records written meanwhile.
    // Fails the running test (ADD_FAILURE) on time-out.
    std::vector<ProgressRecord> run(const std::function<void()>& post,
                                    std::chrono::milliseconds timeout = 30s);

    // PRRFlshReset and wait.
    std::vector<ProgressRecord> connect(const DeviceSetup& setup, const PrmRecord* prm,
                                        std::chrono::milliseconds timeout = 30s);

    // Waits until a record with this text has been written (records are kept
    // for the next run()/drain()); false on time-out.
    bool waitForText(const std::string& text, std::chrono::milliseconds timeout = 30s);
    // Waits for the next return to idle counted after `sinceIdle` (see idle()).
    bool waitIdleAfter(uint32_t sinceIdle, std::chrono::milliseconds timeout = 30s);
    uint32_t idle() const;

    // Records fetched so far and not yet returned.
    std::vector<ProgressRecord> drain();

private:
    static void onPost(PRRNotifyTarget* self, uint32_t message, uintptr_t, intptr_t);
    void fetchPendingLocked(std::unique_lock<std::mutex>& lock);

    struct Target {
        PRRNotifyTarget base;
        FlashSession* owner;
    } target_{};
    FlashContext* ctx_ = nullptr;
    mutable std::mutex mutex_;
    std::condition_variable notified_;
    size_t pendingNotices_ = 0;
    std::vector<ProgressRecord> records_;
};

// Helpers over record lists.
std::vector<std::string> texts(const std::vector<ProgressRecord>& records);
// The codes of records with a non-zero code.
std::vector<int> errorCodes(const std::vector<ProgressRecord>& records);
// The connect result record (phase 0, code 0, empty text, percent 100), or null.
const ProgressRecord* connectResult(const std::vector<ProgressRecord>& records);
bool hasText(const std::vector<ProgressRecord>& records, const std::string& text);

} // namespace torv::test
