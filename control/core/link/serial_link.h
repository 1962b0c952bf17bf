// Serial link: the thin layer between the wire protocol and a termios port.
// Only the worker thread of its context uses a link; no lock is taken here.
// Every operation returns PRR_OK or a library error code.
#pragma once

#include "control/core/link/frame_trace.h"

#include <cstdint>
#include <span>
#include <string>
#include <utility>

namespace torv::platform {
class WakeSignal;
}

namespace torv {

class SerialLink {
public:
    // `portField` mirrors the open descriptor (-1 while closed) for readers of
    // the context; `wake`, when raised, cuts blocking reads short (PRR_ERR_PORT_READ).
    SerialLink(intptr_t& portField, const platform::WakeSignal* wake);
    ~SerialLink();
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    // Opens COM port `port` exclusively, raw 8N1. PRR_OK, or PRR_ERR_PORT_OPEN (openErrno() keeps
    // the reason).
    [[nodiscard]] int open(uint16_t port);
    [[nodiscard]] int openErrno() const { return openErrno_; }
    void close();
    [[nodiscard]] bool isOpen() const { return fd_ >= 0; }
    [[nodiscard]] int fd() const { return fd_; }

    // 9600 or 115200 bit/s, 8N1 raw. PRR_OK or PRR_ERR_PORT_SETTING.
    [[nodiscard]] int setLine(uint32_t baud);
    [[nodiscard]] uint32_t baud() const { return baud_; }
    // A read of n bytes gives up after 300 x n + constantMs. PRR_OK or
    // PRR_ERR_PORT_SETTING.
    [[nodiscard]] int setReadTimeout(uint32_t constantMs);
    [[nodiscard]] uint32_t readTimeoutConstant() const { return timeoutConstant_; }

    // PRR_OK, or PRR_ERR_PORT_WRITE when failed or short. The wake signal
    // stops a write that has sent nothing; one already begun is finished
    // (within half a second), so that no frame is left half sent.
    [[nodiscard]] int write(std::span<const uint8_t> bytes);
    // PRR_OK; PRR_ERR_READ_TIMEOUT when short at the time-out; PRR_ERR_PORT_READ
    // when failed or cut short by the wake signal.
    [[nodiscard]] int read(std::span<uint8_t> buffer);
    void purgeInput();
    // Reads and drops whatever arrives until the line has been quiet for
    // `quietMs`, for `limitMs` at most (or until the wake signal rises).
    void discardUntilQuiet(uint32_t quietMs, uint32_t limitMs);
    // PRR_OK or PRR_ERR_PORT_SETTING; a pseudo-terminal's ENOTTY counts as done.
    [[nodiscard]] int raiseRts();
    [[nodiscard]] int lowerRts();

    // Every byte sent, received or dropped from now on also goes to `trace`.
    void setTrace(FrameTrace trace) { trace_ = std::move(trace); }

private:
    [[nodiscard]] int writeSome(std::span<const uint8_t> bytes, size_t& done);
    [[nodiscard]] int readSome(std::span<uint8_t> buffer, size_t& done);

    intptr_t& portField_;
    const platform::WakeSignal* wake_;
    int fd_ = -1;
    int openErrno_ = 0;
    uint32_t baud_ = 0;
    uint32_t timeoutConstant_ = 2000;
    FrameTrace trace_;
};

} // namespace torv
