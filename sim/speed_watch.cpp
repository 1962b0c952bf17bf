/*
 * Tracks the host's line speed across wake-ups: sample keeps the speeds seen at the last two
 * wake-ups, window and listeningSince read them, and narrow intersects the windows of one frame's
 * parts.
 */
#include "sim/speed_watch.h"

namespace torv::sim {

void SpeedWindow::narrow(const SpeedWindow& part)
{
    const bool keepEarlier = part.allows(speeds_[0]);
    const bool keepLater = part.allows(speeds_[1]);
    if (keepEarlier && keepLater) {
        return;
    }
    if (keepEarlier) {
        speeds_[1] = speeds_[0];
    } else if (keepLater) {
        speeds_[0] = speeds_[1];
    } else {
        // Neither speed fits, so the frame straddled a change and both slots take the part's later
        // speed.
        speeds_ = {part.speeds_[1], part.speeds_[1]};
    }
}

void SpeedWatch::sample(uint32_t baud, Clock::time_point at)
{
    if (!seen_) {
        current_ = {baud, at};
        seen_ = true;
    }
    previous_ = current_;
    // A repeated speed keeps `since` at the first wake-up that saw it.
    if (baud != current_.baud) {
        current_ = {baud, at};
    }
}

std::optional<Clock::time_point> SpeedWatch::listeningSince(uint32_t baud) const
{
    if (current_.baud == baud) {
        return current_.since;
    }
    if (previous_.baud == baud) {
        return previous_.since;
    }
    return std::nullopt;
}

} // namespace torv::sim
