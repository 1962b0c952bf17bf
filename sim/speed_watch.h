// The host's line speed as the serving thread sees it. The host may change
// its speed at any moment; the thread only looks at each of its wake-ups. The
// bytes read at one wake-up were sent at some moment since the previous one,
// so at the speed seen then or at the speed seen now: both are taken as
// possible, and only bytes that fit neither are at the wrong speed.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

namespace torv::sim {

using Clock = std::chrono::steady_clock;

// The speeds some bytes may have been sent at.
class SpeedWindow {
public:
    SpeedWindow() = default;
    SpeedWindow(uint32_t earlier, uint32_t later) : speeds_{earlier, later} {}

    [[nodiscard]] bool allows(uint32_t baud) const { return speeds_[0] == baud || speeds_[1] == baud; }
    // Bytes of one frame read at several wake-ups: only the speeds every part
    // allows remain. A frame that fits no speed throughout straddles a change
    // and is taken at the later speed.
    void narrow(const SpeedWindow& part);
    // `expected` when the window allows it, else the later speed.
    [[nodiscard]] uint32_t resolve(uint32_t expected) const
    {
        return allows(expected) ? expected : speeds_[1];
    }

private:
    std::array<uint32_t, 2> speeds_{};
};

class SpeedWatch {
public:
    // The host's speed seen at a wake-up at `at`.
    void sample(uint32_t baud, Clock::time_point at);

    // Speeds the bytes read at this wake-up may have been sent at.
    [[nodiscard]] SpeedWindow window() const { return {previous_.baud, current_.baud}; }
    [[nodiscard]] uint32_t current() const { return current_.baud; }

    // Since when the host may be taken to listen at `baud`: it listened at
    // `baud` at the previous wake-up or does now. Counted from the wake-up at
    // which that speed was first seen, so that an answer never starts before
    // the host could hear it.
    [[nodiscard]] std::optional<Clock::time_point> listeningSince(uint32_t baud) const;

private:
    struct Seen {
        uint32_t baud = 0;
        Clock::time_point since{}; // first wake-up at which `baud` was seen
    };
    bool seen_ = false;
    Seen previous_; // at the wake-up before
    Seen current_;  // at this wake-up
};

} // namespace torv::sim
