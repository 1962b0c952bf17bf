/*
 * These tests cover a message queue shared by threads, where every read takes an inclusive range
 * of codes. post appends a message of code, wParam and lParam. peek removes the first message in
 * range without waiting, and has only tests for one. get waits for a match, and getUntil waits
 * until a deadline. Messages outside the range stay queued in posting order. close wakes all
 * waiters and refuses later posts, but messages already queued can still be taken.
 */
#include "platform/message_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using torv::platform::Message;
using torv::platform::MessageQueue;

TEST(MessageQueue, PeekTakesTheFirstMessageInTheRangeAndLeavesTheRest)
{
    MessageQueue queue;
    ASSERT_TRUE(queue.post({5, 1, 2}));
    ASSERT_TRUE(queue.post({1130, 7, -8}));
    ASSERT_TRUE(queue.post({1141, 0, 0}));
    ASSERT_TRUE(queue.post({1124, 0, 0}));

    // Codes 5 and 1141 fall outside 1124..1140. The first match is therefore 1130, the second
    // message posted, and not the head of the queue.
    auto first = queue.peek(1124, 1140);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->code, 1130u);
    EXPECT_EQ(first->wParam, 7u);
    EXPECT_EQ(first->lParam, -8);

    auto second = queue.peek(1124, 1140);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->code, 1124u);       // range bounds are inclusive
    EXPECT_FALSE(queue.peek(1124, 1140)); // removed: nothing left in range

    // Messages outside the filter stayed queued.
    EXPECT_TRUE(queue.has(0, 10));
    EXPECT_TRUE(queue.has(1141, 1141));
    // Once the in-range messages are gone, other ranges still find 1141 and then 5, each only
    // once. After that, has over the full range reports nothing.
    EXPECT_EQ(queue.peek(1141, 2000)->code, 1141u);
    EXPECT_EQ(queue.peek(0, 0xFFFFFFFFu)->code, 5u);
    EXPECT_FALSE(queue.has(0, 0xFFFFFFFFu));
}

TEST(MessageQueue, KeepsPostingOrderWithinTheRange)
{
    MessageQueue queue;
    for (uint32_t code : {1128u, 1126u, 1135u}) {
        queue.post({code, 0, 0});
    }
    EXPECT_EQ(queue.get(1124, 1140)->code, 1128u);
    EXPECT_EQ(queue.get(1124, 1140)->code, 1126u);
    // Codes are taken in posting order, not sorted by value: 1128 comes out before 1126 even
    // though it is larger.
    EXPECT_EQ(queue.get(1124, 1140)->code, 1135u);
}

TEST(MessageQueue, GetBlocksUntilAMessageInTheRangeIsPosted)
{
    MessageQueue queue;
    std::atomic<bool> inRangePosted{false};
    std::thread poster([&] {
        std::this_thread::sleep_for(20ms); // let the reader block first
        queue.post({2000, 0, 0});          // outside the filter: must not wake the reader for good
        std::this_thread::sleep_for(10ms);
        inRangePosted = true;
        queue.post({1126, 3, 4});
    });
    // get may return only after 1126 is posted. inRangePosted is set before that post, so seeing
    // it true shows that the earlier code 2000 did not end the wait.
    auto message = queue.get(1124, 1140);
    EXPECT_TRUE(inRangePosted.load());
    ASSERT_TRUE(message);
    EXPECT_EQ(message->code, 1126u);
    poster.join();
    // The out-of-range message stays queued after the reader took 1126.
    EXPECT_TRUE(queue.has(2000, 2000));
}

TEST(MessageQueue, GetUntilGivesUpAtTheDeadline)
{
    MessageQueue queue;
    queue.post({2000, 0, 0}); // outside the range
    auto start = MessageQueue::Clock::now();
    // Only code 2000 is queued, which is outside the range, so getUntil waits out the full 50 ms
    // and returns empty. The 5 s bound catches a wait that ignores the deadline.
    auto message = queue.getUntil(1124, 1140, start + 50ms);
    auto waited = MessageQueue::Clock::now() - start;
    EXPECT_FALSE(message);
    EXPECT_GE(waited, 50ms);
    EXPECT_LT(waited, 5s);
    EXPECT_TRUE(queue.has(2000, 2000));
}

TEST(MessageQueue, GetUntilReturnsAMessageThatArrivesBeforeTheDeadline)
{
    MessageQueue queue;
    std::thread poster([&] {
        std::this_thread::sleep_for(20ms);
        queue.post({1135, 0, 0});
    });
    auto start = MessageQueue::Clock::now();
    auto message = queue.getUntil(1124, 1140, start + 30s);
    poster.join();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->code, 1135u);
    EXPECT_LT(MessageQueue::Clock::now() - start, 10s);

    queue.post({1130, 0, 0});
    // A matching message already queued is returned even though the deadline has passed, so the
    // queue is checked before the deadline is.
    auto queued = queue.getUntil(1124, 1140, MessageQueue::Clock::now() - 1s); // past deadline
    ASSERT_TRUE(queued);
    EXPECT_EQ(queued->code, 1130u);
}

TEST(MessageQueue, CloseWakesEveryWaiterAndRefusesPosts)
{
    MessageQueue queue;
    std::atomic<int> woken{0};
    std::thread blocked([&] {
        if (!queue.get(1124, 1140)) {
            ++woken;
        }
    });
    std::thread timed([&] {
        if (!queue.getUntil(1124, 1140, MessageQueue::Clock::now() + 60s)) {
            ++woken;
        }
    });
    // The sleep lets both threads start waiting before close runs, so close must wake a waiting
    // get and a waiting getUntil.
    std::this_thread::sleep_for(20ms);
    auto start = MessageQueue::Clock::now();
    queue.close();
    blocked.join();
    timed.join();
    EXPECT_EQ(woken.load(), 2);
    EXPECT_LT(MessageQueue::Clock::now() - start, 10s);
    EXPECT_TRUE(queue.closed());
    EXPECT_FALSE(queue.post({1126, 0, 0}));
    // Nothing was queued before close, and the post after close was refused, so the queue holds no
    // message.
    EXPECT_FALSE(queue.has(0, 0xFFFFFFFFu));
}

TEST(MessageQueue, MessagesQueuedBeforeCloseCanStillBeTaken)
{
    MessageQueue queue;
    queue.post({1125, 0, 0});
    queue.close();
    // close keeps queued messages: 1125 is still returned. The next get then returns empty instead
    // of blocking, because the queue is closed.
    auto message = queue.get(1124, 1140);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->code, 1125u);
    EXPECT_FALSE(queue.get(1124, 1140));
}

TEST(MessageQueue, ManyPostersLoseNothing)
{
    MessageQueue queue;
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                queue.post({1124, static_cast<uintptr_t>(t), i});
            }
        });
    }
    // wParam carries the poster index, and next holds the lParam each poster should deliver next.
    // Posters may interleave, but each one's sequence 0..499 must arrive in order, 4 × 500 = 2000
    // messages in all.
    std::vector<intptr_t> next(kThreads, 0);
    for (int n = 0; n < kThreads * kEach; ++n) {
        auto message = queue.get(1124, 1140);
        ASSERT_TRUE(message);
        EXPECT_EQ(message->lParam, next[message->wParam]++); // each poster's order kept
    }
    for (auto& p : posters) {
        p.join();
    }
    EXPECT_FALSE(queue.peek(0, 0xFFFFFFFFu));
}

} // namespace
