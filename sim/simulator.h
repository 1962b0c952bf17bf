// torv-sim: a programmer unit with its target device, served on one
// pseudo-terminal and published as COM<n> in a port directory. Used by the
// tests (this class), the benchmarks and the demo (the torv-sim program).
//
// Thread-safety: every public member may be called from any thread while the
// simulator runs; the simulator serves the line on a thread of its own.
#pragma once

#include "control/torvctl.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace torv::sim {

// What the device reports about itself.
struct DeviceIdentity {
    std::array<uint8_t, 4> signature{}; // vendor, extension code, spec, device extension
    bool extended = false;              // extended signature form (devext and security bytes)
    std::string name;                   // up to 10 characters, sent padded with zero bytes
    uint32_t endAddress = 0;            // last flash address
    std::vector<uint32_t> blockEnds;    // end address of each block
    std::vector<uint32_t> areaEnds;     // end address of each area
    std::array<uint8_t, 6> version{};   // the 6 bytes of the version reply
    uint8_t securityByte = 0xFF;        // cleared bit = protection set
    uint8_t bootBlock = 0;
};

// Identity described by communication entry `entry` of a PRM record
// (signature slot, blocks, areas, first accepted firmware version).
DeviceIdentity identityFromPrm(const PrmRecord& prm, int entry = 0);

// Statuses the device answers with (ST1 unless said otherwise).
inline constexpr uint8_t kStatusAck = 0x06;
inline constexpr uint8_t kStatusNak = 0x15;            // a frame with a bad checksum or end mark
inline constexpr uint8_t kStatusParameter = 0x05;      // bad data, length, range or frequency
inline constexpr uint8_t kStatusProtect = 0x10;        // refused by the security byte
inline constexpr uint8_t kStatusNotBlank = 0x1B;       // blank check: some byte is not 0xFF
inline constexpr uint8_t kStatusWriteFailed = 0x1A;    // program: internal verify failed (final status)
inline constexpr uint8_t kStatusVerifyMismatch = 0x0F; // verify: ST2 of a frame that differs

enum class FaultKind {
    kNegativeStatus, // answer `status` (0x07 or 0x15) instead of 0x06, `count` times; not executed
    kNoAnswer,       // executed but the answer is lost, `count` times
    kWrongStatus,    // answer `status` instead of 0x06 (e.g. 0x55), `count` times; not executed
    kBrokenFrame,    // the answer's frames carry a bad checksum; a data reply also a bad end mark (0x00)
    kEarlyEnd,       // a data reply that ends too early: 0x03 before all bytes (signature: 0x17)
    kDropLink,       // the link drops after `afterBytes` more bytes: nothing is read or answered
    kSecondStatus,   // for program/verify data frames: ST2 = `status`
};

// Where a fault applies: the answer to `command` (0xFF: any command) and, for
// data transfers, the answer to data frame number `frame` (0-based; -1: the
// answer to the command frame itself; kFinalStatus: the final status of
// program or security). A fault with count 0 is used up.
inline constexpr int kCommandFrame = -1;
inline constexpr int kFinalStatus = -2;
struct Fault {
    FaultKind kind = FaultKind::kNegativeStatus;
    uint8_t command = 0xFF;
    int frame = -1;
    int count = 1;
    uint8_t status = 0x15;
    size_t afterBytes = 0;
};

// One command frame as the host sent it.
struct ReceivedCommand {
    uint8_t code = 0;
    std::vector<uint8_t> data;
    uint32_t baud = 0; // line speed the host had set when it arrived
};

struct Options {
    std::string portDir; // where COM<comNumber> is published (symlink to the pty)
    unsigned comNumber = 1;
    DeviceIdentity identity;
    uint16_t commandGapCode = 0; // time code of the command gap the host must keep
    double multiplyRate = 1.0;   // the host's multiply rate (the clock of the command gap)
    std::string flashFile;       // optional: initial flash contents (raw bytes from address 0)
    std::string saveFile;        // optional: flash written here when the simulator stops
    bool byteTiming = false;     // emulate the line's byte timing in both directions
    bool highSpeed = false;      // the host starts at 115200 (no speed switch)
    bool splitVersion = false;   // send the version reply as two frames of 3 bytes
    std::vector<Fault> faults;
    // Called on the serving thread for each violation as it is found.
    std::function<void(const std::string&)> onViolation;
};

class Simulator {
public:
    explicit Simulator(Options options);
    ~Simulator(); // stops
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Creates the pseudo-terminal, publishes COM<n> and starts serving.
    // False with a reason in `error` when that fails.
    bool start(std::string* error = nullptr);
    void stop();
    [[nodiscard]] std::string devicePath() const; // the pty's slave path

    void addFault(const Fault& fault);
    void clearFaults();
    void setIdentity(const DeviceIdentity& identity);

    // Every protocol rule the host broke (marks, lengths, checksums, the reset
    // pulses, the command gap, ...), one text each. Tests expect it empty.
    [[nodiscard]] std::vector<std::string> violations() const;
    void clearViolations();
    // The most recent commands (at most 1000: a bounded history), oldest first.
    [[nodiscard]] std::vector<ReceivedCommand> commands() const;
    void clearCommands();
    // Wait until at least `count` violations / commands were recorded; false
    // on time-out.
    [[nodiscard]] bool waitViolations(size_t count, std::chrono::milliseconds timeout) const;
    [[nodiscard]] bool waitCommands(size_t count, std::chrono::milliseconds timeout) const;

    // The last sequence table (120 bytes) and data table (360 bytes) received.
    [[nodiscard]] std::vector<uint8_t> sequenceTable() const;
    [[nodiscard]] std::vector<uint8_t> dataTable() const;

    [[nodiscard]] std::vector<uint8_t> flash() const; // endAddress + 1 bytes
    void setFlash(uint32_t address, std::span<const uint8_t> bytes);
    void eraseFlash(); // all 0xFF
    [[nodiscard]] uint8_t securityByte() const;
    [[nodiscard]] uint8_t bootBlock() const;
    [[nodiscard]] uint32_t lineSpeed() const; // the speed the host has set now
    // Wakes the serving thread and waits until it has seen the host at
    // `baud`; false on time-out. Bytes the host sends after that count as
    // sent at `baud` even if they are read late.
    [[nodiscard]] bool waitHostSpeedSeen(uint32_t baud, std::chrono::milliseconds timeout) const;

    // Test hook: the next time the host's bytes wake the serving thread, it
    // waits `delay` before it looks at them, as a thread woken late on a
    // loaded machine does.
    void delayNextRead(std::chrono::milliseconds delay);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace torv::sim
