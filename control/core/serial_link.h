// Serial link: the thin layer between the wire protocol and a termios port.
// Only the worker thread of its context uses a link; no lock is taken here.
// Every operation returns PRR_OK or a library error code.
#pragma once

#include <cstdint>
#include <span>
#include <string>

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
    int open(uint16_t port);
    int openErrno() const { return openErrno_; }
    void close();
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // 9600 or 115200 bit/s, 8N1 raw. 0 or 10.
    int setLine(uint32_t baud);
    uint32_t baud() const { return baud_; }
    // A read of n bytes gives up after 300 x n + constantMs. 0 or 10.
    int setReadTimeout(uint32_t constantMs);
    uint32_t readTimeoutConstant() const { return timeoutConstant_; }

    int write(std::span<const uint8_t> bytes); // 0, or 8 when failed or short
    int read(std::span<uint8_t> buffer);       // 0; 23 when short at the time-out; 24 when failed
    void purgeInput();
    int raiseRts(); // 0; a pseudo-terminal's ENOTTY counts as done
    int lowerRts();

private:
    intptr_t& portField_;
    const platform::WakeSignal* wake_;
    int fd_ = -1;
    int openErrno_ = 0;
    uint32_t baud_ = 0;
    uint32_t timeoutConstant_ = 2000;
};

} // namespace torv
