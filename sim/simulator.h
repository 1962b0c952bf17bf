// torv-sim: a programmer unit with its target device, served on one
// pseudo-terminal and published as COM<n> in a port directory. Used by the
// tests (this class), the benchmarks and the demo (the torv-sim program).
//
// Thread-safety: every public member may be called from any thread while the
// simulator runs; the simulator serves the line on a thread of its own.
#pragma once

#include "control/torvctl.h"

#include <array>
#include <cstdint>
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
    std::string name;                   // up to 10 characters, sent padded with blanks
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

enum class FaultKind {
    kNegativeStatus, // answer `status` (0x07 or 0x15) instead of 0x06, `count` times
    kNoAnswer,       // stay silent, `count` times
    kWrongStatus,    // answer `status` instead of 0x06 (e.g. 0x55), `count` times
    kBrokenFrame,    // a data reply with a bad checksum / bad marks
    kEarlyEnd,       // a multi-frame data reply that ends (03) before all bytes
    kDropLink,       // stop answering for good after `afterBytes` more bytes received
    kSecondStatus,   // for program/verify data frames: ST2 = `status`
};

// Where a fault applies: the status answering `command` (0xFF: any command)
// and, for data transfers, the answer to data frame number `frame` (0-based,
// -1: the answer to the command frame itself).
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
    std::string portDir;      // where COM<comNumber> is published (symlink to the pty)
    unsigned comNumber = 1;
    DeviceIdentity identity;
    uint16_t commandGapCode = 0; // time code of the command gap the host must keep
    std::string flashFile;    // optional: initial flash contents (raw bytes from address 0)
    std::string saveFile;     // optional: flash written here when the simulator stops
    bool byteTiming = false;  // emulate the line's byte timing in both directions
    bool highSpeed = false;   // the host starts at 115200 (no speed switch)
    std::vector<Fault> faults;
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
    std::string devicePath() const; // the pty's slave path

    void addFault(const Fault& fault);
    void clearFaults();
    void setIdentity(const DeviceIdentity& identity);

    // Every protocol rule the host broke (marks, lengths, checksums, the reset
    // pulses, the command gap, ...), one text each. Tests expect it empty.
    std::vector<std::string> violations() const;
    std::vector<ReceivedCommand> commands() const;
    void clearCommands();

    std::vector<uint8_t> flash() const; // endAddress + 1 bytes
    void setFlash(uint32_t address, std::span<const uint8_t> bytes);
    void eraseFlash(); // all 0xFF
    uint8_t securityByte() const;
    uint32_t lineSpeed() const; // the speed the host has set now

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace torv::sim
