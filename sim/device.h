// The programmer unit and its target as the host sees them over the line:
// takes the host's pulses and frames, keeps the flash, the security byte and
// the transfer in progress, checks every rule the host must keep, and says
// what to answer at which speed. Not thread-safe: the simulator serialises.
#pragma once

#include "sim/fault_table.h"
#include "sim/flash_memory.h"
#include "sim/simulator.h"
#include "sim/wire.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace torv::sim {

using Clock = std::chrono::steady_clock;

// One answer frame and the speed it is sent at.
struct Reply {
    std::vector<uint8_t> bytes;
    uint32_t baud = 9600;
};

class Device {
public:
    explicit Device(const Options& options);

    // One pulse, frame or broken piece from the host; `start` is when its
    // first byte reached the line, `baud` the host's speed then. Answers are
    // appended to `out`.
    void onFrame(const HostFrame& frame, Clock::time_point start, uint32_t baud, std::vector<Reply>& out);
    // The last byte of an answer has left at `end`.
    void answered(Clock::time_point end) { lastAnswerEnd_ = end; }
    void violation(std::string text);

    [[nodiscard]] uint32_t speed() const { return speed_; }
    [[nodiscard]] uint32_t resetSpeed() const { return highSpeed_ ? 115200 : 9600; }

    FaultTable& faults() { return faults_; }
    FlashMemory& flash() { return flash_; }
    [[nodiscard]] const FlashMemory& flash() const { return flash_; }
    [[nodiscard]] const DeviceIdentity& identity() const { return identity_; }
    void setIdentity(const DeviceIdentity& identity);

    std::vector<std::string>& violations() { return violations_; }
    // The last kMaxCommands commands received, oldest first: a simulator that
    // serves run after run keeps a bounded history.
    std::vector<ReceivedCommand>& commands() { return commands_; }
    static constexpr size_t kMaxCommands = 1000;
    [[nodiscard]] const std::vector<uint8_t>& sequenceTable() const { return sequenceTable_; }
    [[nodiscard]] const std::vector<uint8_t>& dataTable() const { return dataTable_; }

private:
    enum class Transfer { kNone, kSequenceTable, kDataTable, kProgram, kVerify, kSecurity };

    // What the device answers to one command or data frame.
    struct Response {
        uint8_t st1 = kStatusAck;
        std::optional<uint8_t> st2;               // two-byte status (program and verify frames)
        std::optional<std::vector<uint8_t>> data; // data reply after the status
        std::optional<uint8_t> finalStatus;       // program / security: after the frame's status
    };

    static Response status(uint8_t st1, std::optional<uint8_t> st2 = std::nullopt);

    void onPulse(uint32_t baud);
    void onBroken(const HostFrame& frame, uint32_t baud, std::vector<Reply>& out);
    void onCommand(const HostFrame& frame, int pulses, Clock::time_point start, uint32_t baud,
                   std::vector<Reply>& out);
    void onData(const HostFrame& frame, std::vector<Reply>& out);

    void checkCommandOrder(uint8_t code);
    void checkCommandGap(uint8_t code, std::span<const uint8_t> data, Clock::time_point start);
    bool checkLength(uint8_t code, size_t size);
    Response execute(uint8_t code, std::span<const uint8_t> data);

    Response reset();
    Response frequency(std::span<const uint8_t> data);
    Response startTable(Transfer kind);
    Response signature();
    Response version();
    Response blankCheck(std::span<const uint8_t> data);
    Response chipErase(std::span<const uint8_t> data);
    Response blockErase(std::span<const uint8_t> data);
    Response program(std::span<const uint8_t> data);
    Response verify(std::span<const uint8_t> data);
    Response checksum(std::span<const uint8_t> data);
    Response security(std::span<const uint8_t> data);

    Response sequenceTableFrame(const HostFrame& frame);
    Response dataTableFrame(const HostFrame& frame);
    Response programFrame(const HostFrame& frame);
    Response verifyFrame(const HostFrame& frame);
    Response securityFrame(const HostFrame& frame);
    bool expectFrame(const HostFrame& frame, size_t size, bool last, const char* what);

    std::optional<AddressRange> commandRange(uint8_t code, std::span<const uint8_t> data);
    std::optional<AddressRange> addressRange(std::span<const uint8_t> data);
    [[nodiscard]] bool bootProtected(const AddressRange& range) const;
    [[nodiscard]] bool protectedBit(unsigned bit) const
    {
        return (identity_.securityByte & (1u << bit)) == 0;
    }

    std::optional<Response> injectedStatus(uint8_t command, int frame, bool twoBytes);
    void emit(Response response, uint8_t command, int frame, std::vector<Reply>& out);
    void emitFinal(uint8_t status, uint8_t command, std::vector<Reply>& out);
    void send(std::vector<uint8_t> bytes, std::optional<Fault> broken, std::vector<Reply>& out);
    std::vector<std::vector<uint8_t>> dataReply(std::span<const uint8_t> data, uint8_t command, int frame);

    Options options_;
    DeviceIdentity identity_;
    FlashMemory flash_;
    FaultTable faults_;
    bool highSpeed_ = false;
    uint32_t speed_ = 9600;

    int pulses_ = 0;
    bool resetSeen_ = false;
    bool resetRetryAllowed_ = false;
    double mhz_ = 0.0; // from the last valid frequency command since reset; 0: unknown
    uint8_t lastCommand_ = 0xFF;
    uint8_t lastCommandStatus_ = kStatusAck;
    std::optional<Clock::time_point> lastAnswerEnd_;

    Transfer transfer_ = Transfer::kNone;
    uint8_t transferCommand_ = 0;
    int frameIndex_ = 0;
    uint32_t nextAddress_ = 0;
    uint32_t endAddress_ = 0;
    bool writeFailed_ = false;

    std::vector<std::string> violations_;
    std::vector<ReceivedCommand> commands_;
    std::vector<uint8_t> sequenceTable_;
    std::vector<uint8_t> dataTable_;
};

} // namespace torv::sim
