// The frame trace of one flash context: every byte the serial link sends and
// receives, one time-stamped line per transfer, written to a descriptor that
// the front end names in the environment variable TORV_TRACE_FD when the
// context is opened. The context keeps its own duplicate of it, so the front
// end may close its copy at any time. Without the variable the trace is off
// and costs nothing.
//
// A line: "<ISO 8601 UTC time>\t<context label>\t<sent|received|dropped>\t<hex bytes>\n",
// the bytes as two hex digits each, separated by blanks; at most 256 bytes a
// line (a longer transfer takes several lines), so that one line stays one
// atomic write on a pipe or socket shared by several contexts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace torv {

inline constexpr const char* kTraceFdVariable = "TORV_TRACE_FD";

class FrameTrace {
public:
    FrameTrace() = default;
    // A trace to a duplicate of descriptor `fd` (off when fd < 0 or not open).
    FrameTrace(int fd, std::string_view label);
    ~FrameTrace();
    FrameTrace(FrameTrace&& other) noexcept;
    FrameTrace& operator=(FrameTrace&& other) noexcept;
    FrameTrace(const FrameTrace&) = delete;
    FrameTrace& operator=(const FrameTrace&) = delete;

    // The trace that TORV_TRACE_FD asks for (a decimal descriptor number), or none.
    static FrameTrace fromEnvironment(std::string_view label);

    [[nodiscard]] bool active() const { return fd_ >= 0; }
    void sent(std::span<const uint8_t> bytes) { write("sent", bytes); }
    void received(std::span<const uint8_t> bytes) { write("received", bytes); }
    void dropped(std::span<const uint8_t> bytes) { write("dropped", bytes); }

private:
    void write(std::string_view direction, std::span<const uint8_t> bytes);
    void writeLine(const std::string& line);
    void close();

    int fd_ = -1;
    std::string label_;
    bool socket_ = true; // until a send() finds the descriptor is none
};

} // namespace torv
