// A flash context whose worker runs sequences given by the test, and a notify
// target that fetches one record per notice on the worker's thread.
#pragma once

#include "control/core/context.h"
#include "control/core/context_runtime.h"
#include "control/torvctl.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace torv::test {

using namespace std::chrono_literals;

class WorkerHarness {
public:
    explicit WorkerHarness(SequenceTable sequences);
    ~WorkerHarness(); // closes the context if the test has not
    WorkerHarness(const WorkerHarness&) = delete;
    WorkerHarness& operator=(const WorkerHarness&) = delete;

    FlashContext* ctx() const { return ctx_; }
    ContextRuntime& rt() const { return runtime(*ctx_); }
    uint32_t idle() const
    {
        return std::atomic_ref<uint32_t>(ctx_->idleCount).load(std::memory_order_acquire);
    }
    // Calls `post`, waits for the worker's next return to idle and returns
    // the records written meanwhile; fails the test on time-out.
    std::vector<ProgressRecord> run(const std::function<void()>& post);
    // Waits until the idle count differs from `since`.
    bool waitIdleAfter(uint32_t since, std::chrono::milliseconds timeout = 30s);
    // Waits until a record with this text has arrived.
    bool waitForText(const std::string& text, std::chrono::milliseconds timeout = 30s);
    std::vector<ProgressRecord> records() const;
    size_t notices() const;
    void close();

private:
    static void onPost(PRRNotifyTarget* self, uint32_t message, uintptr_t wParam, intptr_t lParam);

    PRRNotifyTarget target_{}; // first member: the notice's `self` is this object
    FlashContext* ctx_ = nullptr;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<ProgressRecord> records_;
    size_t notices_ = 0;
};

std::vector<std::string> textsOf(const std::vector<ProgressRecord>& records);

// A sequence driven by the test: `begin` (the start routine) puts the context
// into `phase` step 1; the step routine runs until release() and then ends
// with `endCode`, writing "done" first. While held it asks to be polled again
// after `pollGapMs` and counts its polls.
class HeldSequence {
public:
    explicit HeldSequence(int32_t phase = PRR_PHASE_BLANK) : phase_(phase) {}
    SequenceTable table();
    void release() { released_ = true; }
    bool waitStarted(std::chrono::milliseconds timeout = 30s);
    [[nodiscard]] int polls() const { return polls_.load(); }

    std::atomic<int> endCode{0};
    std::atomic<uint32_t> pollGapMs{5};
    // What the step saw of the context's parameters, for checks of isolation.
    std::atomic<uint32_t> seenStartBlock{0};
    std::atomic<int> seenOptions{-1};

private:
    int32_t phase_;
    std::atomic<bool> released_{false};
    std::atomic<int> polls_{0};
    std::mutex mutex_;
    std::condition_variable startedCv_;
    bool started_ = false;
};

} // namespace torv::test
