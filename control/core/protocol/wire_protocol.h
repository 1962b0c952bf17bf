// Programmer wire protocol: command codes and statuses, frames and their
// checksums, time codes and the frequency encoding.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace torv::protocol {

inline constexpr uint8_t kSoh = 0x01;
inline constexpr uint8_t kStx = 0x02;
inline constexpr uint8_t kEtx = 0x03;
inline constexpr uint8_t kEtb = 0x17;

enum Command : uint8_t {
    kCmdReset = 0x00,
    kCmdFrequency = 0x90,
    kCmdSequenceTable = 0x9E,
    kCmdDataTable = 0x9F,
    kCmdSignature = 0xC0,
    kCmdVersion = 0xC5,
    kCmdBlankCheck = 0x32,
    kCmdChipErase = 0x20,
    kCmdBlockErase = 0x22,
    kCmdProgram = 0x40,
    kCmdVerify = 0x13,
    kCmdChecksum = 0xB0,
    kCmdSecurity = 0xA0,
};

enum StatusByte : uint8_t {
    kAck = 0x06,
    kNak07 = 0x07,
    kNak15 = 0x15,
    kProtect = 0x10,
};

inline bool isNegative(uint8_t st)
{
    return st == kNak07 || st == kNak15;
}

inline constexpr size_t kMaxCommandData = 6;
inline constexpr size_t kMaxDataFrame = 256;
inline constexpr size_t kMaxFrameBytes = kMaxDataFrame + 4;

// 0 minus the sum of the bytes, modulo 256.
uint8_t frameChecksum(std::span<const uint8_t> covered);

// Command frame: 01, n+1, code, data, checksum over offsets 1..2+n, 03.
// Returns the frame length (5 + n); `out` must hold it.
size_t buildCommandFrame(uint8_t code, std::span<const uint8_t> data, std::span<uint8_t> out);
// Data frame: 02, n (256 as 0), data, checksum over offsets 1..1+n, 03 or 17.
// 1 <= n <= 256. Returns the frame length (4 + n).
size_t buildDataFrame(std::span<const uint8_t> data, bool last, std::span<uint8_t> out);

// Three address bytes, most significant first.
void putAddress(uint32_t address, uint8_t* out);

// Time codes: mantissa m from bits 4-15 (three BCD digits), exponent e from
// bits 0-3. Clock time: m x 10^e cycles at frequency x multiply MHz, in ms
// rounded up. Plain time: m x 10^e microseconds in ms, fraction dropped.
uint32_t clockTimeMs(uint16_t code, double frequencyMHz, double multiplyRate);
uint32_t plainTimeMs(uint16_t code);

// Frequency data of command 0x90; PRR_OK, or PRR_ERR_PARAMETER outside 0.01
// to 100 MHz.
[[nodiscard]] int encodeFrequency(double frequencyMHz, std::array<uint8_t, 4>& out);

struct Status {
    uint8_t st1 = 0;
    uint8_t st2 = 0;
};

} // namespace torv::protocol
