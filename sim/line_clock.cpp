/*
 * Tracks when the host's bytes and the device's answers end on the line, so that each byte takes
 * its full time at the current rate.
 */
#include "sim/line_clock.h"

#include <algorithm>

namespace torv::sim {

Clock::duration byteTime(uint32_t baud)
{
    // A speed of 0 (unknown) is timed as 9600. At 9600 a byte takes about 1.04 ms, and at 115200
    // about 87 µs.
    if (baud == 0) {
        baud = 9600;
    }
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(10.0 / baud));
}

Clock::time_point LineClock::received(Clock::time_point readAt, uint32_t baud, bool startsFrame)
{
    Clock::time_point lineStart = hostEnd_;
    if (startsFrame) {
        // A byte inside a frame follows the previous one directly from hostEnd_. A frame that
        // starts after an answer begins no earlier than that answer's end.
        lineStart = answeredSinceHost_ ? std::max(hostEnd_, deviceEnd_) : std::max(hostEnd_, readAt);
    }
    answeredSinceHost_ = false;
    hostEnd_ = lineStart + byteTime(baud);
    return hostEnd_;
}

Clock::time_point LineClock::answerStart(Clock::time_point ready) const
{
    return std::max(ready, deviceEnd_);
}

void LineClock::answerEnded(Clock::time_point end)
{
    deviceEnd_ = end;
    answeredSinceHost_ = true;
}

} // namespace torv::sim
