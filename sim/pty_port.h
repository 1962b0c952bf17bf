// The pseudo-terminal the simulator serves: the master side for the device,
// the slave published as COM<n> for the host.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace torv::sim {

class PtyPort {
public:
    PtyPort() = default;
    ~PtyPort();
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    // Opens the pair (raw, 9600 bit/s) and links `linkPath` to the slave,
    // replacing whatever stood there. False with a reason on failure.
    bool open(const std::string& linkPath, std::string* error);
    void close();

    [[nodiscard]] int masterFd() const { return master_; }
    [[nodiscard]] const std::string& slavePath() const { return slavePath_; }

    // The speed the host has set on the slave (0 when unknown).
    [[nodiscard]] uint32_t hostSpeed() const;
    // The host's exclusive-use flag outlives its close while the simulator
    // holds the slave open; clear it so that the host can open the port again.
    void clearExclusive() const;

    // Non-blocking read and write on the master: bytes moved, 0 when none
    // could be moved now, -1 on error.
    [[nodiscard]] long read(std::span<uint8_t> buffer) const;
    [[nodiscard]] long write(std::span<const uint8_t> bytes) const;

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    std::string linkPath_;
};

} // namespace torv::sim
