// The host's end of the simulator's line for tests: opens the published COM
// path raw, sends frames and reads the device's answers with time-outs.
#pragma once

#include "sim/simulator.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace torv::simtest {

using namespace std::chrono_literals;

std::vector<uint8_t> commandFrame(uint8_t code, std::vector<uint8_t> data = {});
std::vector<uint8_t> dataFrame(std::span<const uint8_t> data, bool last);
std::vector<uint8_t> status1(uint8_t st1);
std::vector<uint8_t> status2(uint8_t st1, uint8_t st2);
std::vector<uint8_t> address6(uint32_t start, uint32_t end);

class HostLine {
public:
    explicit HostLine(const std::string& path); // raw, 9600 bit/s
    ~HostLine();
    HostLine(const HostLine&) = delete;
    HostLine& operator=(const HostLine&) = delete;

    [[nodiscard]] bool isOpen() const { return fd_ >= 0; }
    void setSpeed(uint32_t baud);
    void send(std::span<const uint8_t> bytes);
    void send(std::initializer_list<uint8_t> bytes) { send(std::vector<uint8_t>(bytes)); }
    // Up to `count` bytes: fewer when the time-out passes first.
    std::vector<uint8_t> read(size_t count, std::chrono::milliseconds timeout = 3s);
    // True when nothing arrives within `quiet`.
    bool silentFor(std::chrono::milliseconds quiet);

    // The connect handshake up to the frequency (reset pulses, reset, 0x90 at
    // 10 MHz) with the speed switch when `switchSpeed` (made once the device
    // has taken the frequency command); true when both were acknowledged.
    bool connect(const torv::sim::Simulator& sim, bool switchSpeed);
    // Sends a command frame and waits until the device has taken it.
    void command(const torv::sim::Simulator& sim, uint8_t code, std::vector<uint8_t> data = {});

private:
    int fd_ = -1;
};

} // namespace torv::simtest
