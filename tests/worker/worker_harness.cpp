/*
 * Opens a flash context whose notify target routes each notice to onPost. On the worker's thread,
 * onPost fetches the current progress record, stores a copy under the mutex and wakes waiters. A
 * test posts a command and then polls the context's idle count to learn that the worker's chain
 * for it has ended; run does both and returns only the records written in between. HeldSequence
 * supplies a start and step table that keeps a sequence alive in its step routine until the test
 * releases it.
 */
#include "tests/worker/worker_harness.h"

#include "control/core/progress.h"
#include "platform/tick_count.h"

#include <gtest/gtest.h>

namespace torv::test {

WorkerHarness::WorkerHarness(SequenceTable sequences)
{
    // Set before openContext, so the first notice the new context posts already finds the handler.
    target_.post = &WorkerHarness::onPost;
    ctx_ = openContext(&target_, PRR_NOTIFY_FLASH, "worker test", std::move(sequences));
    // On failure ctx_ stays null, and close() then skips PRRFlshClose.
    if (!ctx_) {
        ADD_FAILURE() << "openContext failed";
    }
}

WorkerHarness::~WorkerHarness()
{
    close();
}

void WorkerHarness::close()
{
    if (ctx_) {
        EXPECT_EQ(PRRFlshClose(ctx_), 0);
    }
    ctx_ = nullptr;
}

void WorkerHarness::onPost(PRRNotifyTarget* self, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // `self` is the address of target_, the first member, so it is also the address of the
    // harness.
    auto* harness = reinterpret_cast<WorkerHarness*>(self);
    EXPECT_EQ(message, PRR_NOTIFY_FLASH);
    EXPECT_EQ(wParam, 0u);
    EXPECT_EQ(lParam, 0);
    // Fetched before the lock is taken. A null record still counts as a notice but adds nothing,
    // so notices() can exceed records().size().
    ProgressRecord* record = PRRFlshGetProg(harness->ctx_);
    {
        std::lock_guard lock(harness->mutex_);
        ++harness->notices_;
        if (record) {
            harness->records_.push_back(*record);
        }
    }
    // Notified after the lock is released, so woken waiters can take the mutex at once.
    harness->arrived_.notify_all();
}

bool WorkerHarness::waitIdleAfter(uint32_t since, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mutex_);
    // idle() is an atomic read that the mutex does not guard. wait_for drops the lock for up to 2
    // ms on each pass, so onPost can still store records while this loop polls.
    while (idle() == since) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        arrived_.wait_for(lock, 2ms); // the idle count is not signalled
    }
    return true;
}

std::vector<ProgressRecord> WorkerHarness::run(const std::function<void()>& post)
{
    // Both are taken before posting, so records left by earlier commands are excluded. For
    // example, with 3 records already stored and a command that writes 2, the result is records 3
    // and 4.
    uint32_t before = idle();
    size_t first = records().size();
    post();
    // On a time-out the test is failed, but whatever arrived so far is still returned.
    if (!waitIdleAfter(before)) {
        ADD_FAILURE() << "the worker did not return to idle in time";
    }
    auto all = records();
    return {all.begin() + static_cast<std::ptrdiff_t>(first), all.end()};
}

bool WorkerHarness::waitForText(const std::string& text, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    // The predicate scans every stored record, including those from before this call, so a text
    // that arrived earlier returns true at once.
    return arrived_.wait_for(lock, timeout, [&] {
        for (const auto& r : records_) {
            if (text == r.text) {
                return true;
            }
        }
        return false;
    });
}

std::vector<ProgressRecord> WorkerHarness::records() const
{
    std::lock_guard lock(mutex_);
    return records_;
}

size_t WorkerHarness::notices() const
{
    std::lock_guard lock(mutex_);
    return notices_;
}

std::vector<std::string> textsOf(const std::vector<ProgressRecord>& records)
{
    std::vector<std::string> out;
    for (const auto& r : records) {
        out.emplace_back(r.text);
    }
    return out;
}

SequenceTable HeldSequence::table()
{
    SequenceTable table;
    // The start routine puts the context into the chosen phase at step 1, then reports "started"
    // at 0 percent.
    table.start = [this](ContextRuntime& rt, uint32_t) {
        rt.context.phase = phase_;
        rt.context.step = 1;
        report(rt.context, 0, "started");
        {
            // started_ is set under the mutex before the notify, so a waitStarted that begins
            // later still sees it.
            std::lock_guard lock(mutex_);
            started_ = true;
        }
        startedCv_.notify_all();
        return 0;
    };
    table.step = [this](ContextRuntime& rt, int32_t, bool) {
        ++polls_;
        // Recorded on every poll, so tests can check which range and options the running sequence
        // held.
        seenStartBlock = rt.context.range.startBlock;
        seenOptions = rt.context.options;
        if (!released_) {
            // While held, the routine asks to be polled again pollGapMs after the current tick and
            // returns 0 with step still at 1, which keeps the sequence running.
            waitedSince(rt, platform::tickCount(), pollGapMs);
            return 0;
        }
        report(rt.context, 100, "done");
        // Step 0 ends the sequence. endCode is read only at this moment, so a test may change it
        // at any time before release().
        rt.context.step = 0;
        return endCode.load();
    };
    return table;
}

bool HeldSequence::waitStarted(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    // The predicate form returns at once if start already ran before this wait began.
    return startedCv_.wait_for(lock, timeout, [&] { return started_; });
}

} // namespace torv::test
