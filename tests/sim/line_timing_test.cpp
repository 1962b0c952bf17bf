// The simulator's line clocks and its view of the host's speed, with made-up
// times: no thread, no pseudo-terminal.
#include "sim/line_clock.h"
#include "sim/speed_watch.h"

#include <gtest/gtest.h>

namespace torv::sim {
namespace {

using namespace std::chrono_literals;

const Clock::time_point kT0 = Clock::time_point{} + 1h;

// Feeds `count` bytes read at `readAt`, the first one starting a frame when
// `startsFrame`; returns when the last one ends.
Clock::time_point receive(LineClock& line, size_t count, Clock::time_point readAt, uint32_t baud,
                          bool startsFrame = true)
{
    Clock::time_point end{};
    for (size_t i = 0; i < count; ++i) {
        end = line.received(readAt, baud, startsFrame && i == 0);
    }
    return end;
}

TEST(LineClock, AFrameThatFollowsAnAnswerCountsFromTheAnswersEnd)
{
    LineClock line;
    line.answerEnded(kT0);
    // Read 30 ms late, the 260 bytes still end 260 byte times after the answer.
    EXPECT_EQ(receive(line, 260, kT0 + 30ms, 115200), kT0 + byteTime(115200) * 260);
    // Read early, too: a frame never ends before its bytes can have crossed.
    line.answerEnded(kT0 + 40ms);
    EXPECT_EQ(receive(line, 9, kT0 + 40ms, 9600), kT0 + 40ms + byteTime(9600) * 9);
}

// Sixteen data frames of 266 bytes at 115200, each answered by a two-byte
// status frame, each read 20 ms after the answer before it ended: the line
// carries them in 16 x (266 + 7) byte times, the late reads add nothing.
TEST(LineClock, LateReadsOfFramesThatFollowAnswersAddNothing)
{
    constexpr uint32_t kBaud = 115200;
    const auto bt = byteTime(kBaud);
    LineClock line;
    line.answerEnded(kT0);
    Clock::time_point answerEnd = kT0;
    for (int frame = 0; frame < 16; ++frame) {
        const Clock::time_point frameEnd = receive(line, 266, answerEnd + 20ms, kBaud);
        EXPECT_EQ(frameEnd, answerEnd + bt * 266) << frame;
        const Clock::time_point start = line.answerStart(frameEnd);
        EXPECT_EQ(start, frameEnd) << frame;
        answerEnd = start + bt * 7;
        line.answerEnded(answerEnd);
    }
    EXPECT_EQ(answerEnd, kT0 + bt * (16 * (266 + 7)));
}

TEST(LineClock, AFrameWithoutAnAnswerBeforeCountsFromItsRead)
{
    LineClock line;
    const auto bt = byteTime(9600);
    // Nothing was answered: the host may have sent the first pulse just now.
    EXPECT_EQ(receive(line, 1, kT0, 9600), kT0 + bt);
    // Read while the first is still on the line: the line carries one byte at a time.
    EXPECT_EQ(receive(line, 1, kT0 + bt / 2, 9600), kT0 + bt * 2);
    // Read long after: counted from the read.
    EXPECT_EQ(receive(line, 5, kT0 + 20ms, 9600), kT0 + 20ms + bt * 5);
    // An answer, host bytes, then another frame: only the frame right after
    // the answer counts from the answer.
    line.answerEnded(kT0 + 30ms);
    EXPECT_EQ(receive(line, 1, kT0 + 35ms, 9600), kT0 + 30ms + bt);
    EXPECT_EQ(receive(line, 5, kT0 + 50ms, 9600), kT0 + 50ms + bt * 5);
}

TEST(LineClock, TheBytesOfOneFrameFollowEachOther)
{
    LineClock line;
    const auto bt = byteTime(115200);
    line.answerEnded(kT0);
    receive(line, 100, kT0 + 1ms, 115200);
    // The rest of the frame read 50 ms later ends where the line puts it.
    EXPECT_EQ(receive(line, 160, kT0 + 51ms, 115200, false), kT0 + bt * 260);
}

TEST(LineClock, AnAnswerStartsWhenReadyAndAfterThePreviousOne)
{
    LineClock line;
    EXPECT_EQ(line.answerStart(kT0), kT0);
    line.answerEnded(kT0 + 5ms);
    EXPECT_EQ(line.answerStart(kT0 + 1ms), kT0 + 5ms);
    EXPECT_EQ(line.answerStart(kT0 + 9ms), kT0 + 9ms);
}

TEST(SpeedWatch, BytesReadAfterASwitchMayHaveBeenSentAtEitherSpeed)
{
    SpeedWatch watch;
    watch.sample(9600, kT0);
    EXPECT_TRUE(watch.window().allows(9600));
    EXPECT_FALSE(watch.window().allows(115200));
    watch.sample(115200, kT0 + 200ms);
    EXPECT_TRUE(watch.window().allows(9600));
    EXPECT_TRUE(watch.window().allows(115200));
    EXPECT_EQ(watch.current(), 115200u);
    watch.sample(115200, kT0 + 210ms);
    EXPECT_FALSE(watch.window().allows(9600));
    EXPECT_TRUE(watch.window().allows(115200));
}

TEST(SpeedWatch, TheHostListensFromTheWakeUpThatSawItsSpeed)
{
    SpeedWatch watch;
    watch.sample(9600, kT0);
    EXPECT_EQ(watch.listeningSince(9600), kT0);
    EXPECT_EQ(watch.listeningSince(115200), std::nullopt);
    watch.sample(115200, kT0 + 100ms);
    EXPECT_EQ(watch.listeningSince(115200), kT0 + 100ms);
    EXPECT_EQ(watch.listeningSince(9600), kT0) << "still heard at the wake-up before";
    watch.sample(115200, kT0 + 150ms);
    EXPECT_EQ(watch.listeningSince(115200), kT0 + 100ms) << "from the first wake-up that saw it";
    EXPECT_EQ(watch.listeningSince(9600), std::nullopt);
}

TEST(SpeedWindow, PartsOfOneFrameNarrowTheSpeeds)
{
    struct Case {
        const char* name;
        SpeedWindow first;
        SpeedWindow later;
        uint32_t expected; // what the device listens at
        uint32_t resolved;
    };
    const Case cases[] = {
        {"both parts allow the switch", {9600, 115200}, {9600, 115200}, 9600, 9600},
        {"the second part rules the old speed out", {9600, 115200}, {115200, 115200}, 9600, 115200},
        {"the second part keeps the old speed", {9600, 9600}, {9600, 115200}, 9600, 9600},
        {"parts at two speeds straddle a change", {9600, 9600}, {115200, 115200}, 9600, 115200},
        {"a straddling frame is never right", {115200, 115200}, {9600, 9600}, 115200, 9600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpeedWindow window = c.first;
        window.narrow(c.later);
        EXPECT_EQ(window.resolve(c.expected), c.resolved);
    }
}

} // namespace
} // namespace torv::sim
