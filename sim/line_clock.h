// The line's byte timing in both directions, kept as two clocks: when the
// last byte from the host ends on the line, and when the last byte of the
// device's answers does. A real line never carries a byte faster than 10 bits
// at its rate, and the device answers as soon as a frame is complete; the
// serving thread's own late wake-ups are absorbed by counting from these
// clocks rather than from the moment the thread happens to run.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace torv::sim {

using Clock = std::chrono::steady_clock;

// Time one byte takes on the line: start bit, 8 data bits, stop bit.
Clock::duration byteTime(uint32_t baud);

class LineClock {
public:
    // One byte from the host, read at `readAt` at `baud`; `startsFrame` when
    // it begins a pulse or a frame. Returns when its last bit has arrived.
    //
    // A frame that follows the device's answer cannot have begun before that
    // answer ended (the host waits for it), so the frame is counted from
    // there. Any other frame is counted from the moment it was read. The
    // bytes of one frame follow each other without a gap.
    Clock::time_point received(Clock::time_point readAt, uint32_t baud, bool startsFrame);

    // When an answer that is ready at `ready` starts on the line: at once,
    // or when the previous answer has ended.
    [[nodiscard]] Clock::time_point answerStart(Clock::time_point ready) const;
    // The last byte of an answer ends on the line at `end`.
    void answerEnded(Clock::time_point end);

private:
    Clock::time_point hostEnd_{};    // last byte from the host complete
    Clock::time_point deviceEnd_{};  // last byte of an answer complete
    bool answeredSinceHost_ = false; // an answer ended after the host's last byte
};

} // namespace torv::sim
