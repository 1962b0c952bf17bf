// The notice queue: notices in order, and the wake after each one is queued.
#include "frontend/notice_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace torv::frontend {
namespace {

TEST(NoticeQueue, EachPostWakesOnceAfterItsNoticeIsQueued)
{
    NoticeQueue queue;
    std::vector<size_t> queuedAtWake;
    size_t posted = 0;
    queue.setWake([&] {
        // The notice is already there when the wake comes.
        std::optional<uint32_t> notice = queue.poll();
        ASSERT_TRUE(notice.has_value());
        queuedAtWake.push_back(*notice);
        ++posted;
    });
    PRRNotifyTarget* target = queue.target();
    std::thread poster([target] {
        target->post(target, PRR_NOTIFY_FLASH, 0, 0);
        target->post(target, PRR_NOTIFY_LOAD, 0, 0);
    });
    poster.join();
    EXPECT_EQ(posted, 2U);
    EXPECT_EQ(queuedAtWake, (std::vector<size_t>{PRR_NOTIFY_FLASH, PRR_NOTIFY_LOAD}));
    EXPECT_FALSE(queue.poll().has_value());
}

TEST(NoticeQueue, WithoutAWakeNoticesWaitInOrder)
{
    NoticeQueue queue;
    PRRNotifyTarget* target = queue.target();
    target->post(target, 1, 0, 0);
    target->post(target, 2, 0, 0);
    EXPECT_EQ(queue.wait(std::chrono::milliseconds(0)), 1U);
    EXPECT_EQ(queue.poll(), 2U);
    EXPECT_EQ(queue.poll(), std::nullopt);
}

} // namespace
} // namespace torv::frontend
