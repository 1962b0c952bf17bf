// The device's side of the wire: the frames it sends (status frames, data
// reply frames) and a reader that splits the host's byte stream into reset
// pulses, command frames and data frames.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace torv::sim {

inline constexpr uint8_t kStartOfHeader = 0x01;
inline constexpr uint8_t kStartOfText = 0x02;
inline constexpr uint8_t kEndOfText = 0x03;
inline constexpr uint8_t kEndOfBlock = 0x17;

// 0 minus the sum of `bytes`, modulo 256.
uint8_t frameChecksum(std::span<const uint8_t> bytes);

// 02 k ST1 [ST2] checksum 03.
std::vector<uint8_t> statusFrame(uint8_t st1);
std::vector<uint8_t> statusFrame(uint8_t st1, uint8_t st2);

// One data reply frame: 02 len (0 = 256) data checksum end. `data` holds 1 to
// 256 bytes.
std::vector<uint8_t> dataReplyFrame(std::span<const uint8_t> data, bool last);

// What the reader found in the host's stream.
struct HostFrame {
    enum class Kind {
        kPulse,   // a single 0x00 byte between frames (reset pulse)
        kCommand, // 01 len code data checksum 03
        kData,    // 02 len data checksum 03/17
        kBroken,  // anything else; `problem` says what
    };
    Kind kind = Kind::kBroken;
    uint8_t code = 0;          // command code
    std::vector<uint8_t> data; // command data or data-frame bytes
    bool last = true;          // data frame: end mark 0x03
    bool wasData = false;      // kBroken: the broken frame was a data frame
    bool wasCommand = false;   // kBroken: the broken frame was a command frame
    std::string problem;       // kBroken
};

// Reads the host's bytes one at a time, as the device's receiver does.
class FrameReader {
public:
    // Takes one byte; returns a pulse, a frame or a broken piece once complete.
    std::optional<HostFrame> feed(uint8_t byte);
    // True between frames.
    [[nodiscard]] bool idle() const { return step_ == Step::kStart; }
    void reset();

private:
    enum class Step { kStart, kLength, kBody, kChecksum, kEnd };
    std::optional<HostFrame> onStart(uint8_t byte);
    std::optional<HostFrame> onLength(uint8_t byte);
    std::optional<HostFrame> onBody(uint8_t byte);
    std::optional<HostFrame> onChecksum(uint8_t byte);
    std::optional<HostFrame> onEnd(uint8_t byte);
    HostFrame broken(std::string problem);

    Step step_ = Step::kStart;
    bool dataFrame_ = false;
    size_t length_ = 0;
    std::vector<uint8_t> covered_; // length byte and body: what the checksum covers
    bool checksumOk_ = true;
    uint8_t checksumSeen_ = 0;
};

} // namespace torv::sim
