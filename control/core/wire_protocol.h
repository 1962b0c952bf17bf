// Programmer wire protocol: frames, checksums, time codes, the frequency
// encoding, the values of the communication entry in use, and the exchange
// routines the sequences are built from.
#pragma once

#include "control/torvctl.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace torv {
struct ContextRuntime;
}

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

// Frequency data of command 0x90; 0 or 4 (outside 0.01 to 100 MHz).
[[nodiscard]] int encodeFrequency(double frequencyMHz, std::array<uint8_t, 4>& out);

// Time codes and limits of the communication entry at entryIndex.
struct EntryValues {
    uint16_t commandGap;   // type 0 H2 (clock, capped at 10000 ms)
    uint16_t dataReply;    // type 0 H9
    uint16_t blankStatus;  // type 2 H2
    uint16_t blankRetries; // type 2 H4
    uint16_t eraseStatus;
    uint16_t eraseRetries;
    uint16_t programStatus; // type 4 H2
    uint16_t programRetries;
    uint16_t programFinal; // type 4 H6
    uint16_t verifyStatus;
    uint16_t verifyRetries;
    uint16_t securityStatus; // type 6 H2
    uint16_t securityRetries;
    uint16_t securityFinal;     // type 6 H6
    uint16_t checksumStatus;    // type 7 H2
    uint16_t sequenceTableSkip; // type 8 first H4 before the H8
    uint16_t dataTableSkip;
    uint16_t tableSettle;      // type 8 1st H4 after the H8
    uint16_t tableStatus;      // 2nd
    uint16_t tableRetries;     // 4th
    uint16_t idStatus;         // type 11 H2
    uint16_t frequencyStatus;  // type 12 H2
    uint16_t frequencyRetries; // type 12 H3
    uint16_t openWaitClock;    // type 15 H4
    uint16_t openWaitPlain;    // type 15 H6
    uint16_t resetStatus;      // type 15 H9
    uint16_t resetRetries;     // type 15 H10
    uint16_t pulseGap;         // type 15 H11
    uint16_t firmware[2];      // type 18 H1, H2
};
// Values of entry `index` (entryIndex when -1); zero values for an index
// outside 0..7.
EntryValues entryValues(const FlashContext& ctx, int index = -1);
// High-speed entry: extcode, spec, devext of its signature slot are 7F 04 FE.
bool isHighSpeedEntry(const FlashContext& ctx, int index);
// Clock time of `code` with the context's frequency and multiply rate.
uint32_t clockMs(const FlashContext& ctx, uint16_t code);

struct Status {
    uint8_t st1 = 0;
    uint8_t st2 = 0;
};

// Exchange routines; each returns PRR_OK or a library code.
[[nodiscard]] int sendCommand(ContextRuntime& rt, uint8_t code, std::span<const uint8_t> data = {});
// Sets the read time-out constant to the clock time of `timeCode` and reads a
// status frame of k (1 or 2) status bytes: k + 4 bytes.
[[nodiscard]] int readStatus(ContextRuntime& rt, int k, uint16_t timeCode, Status& out);
// Reads the length byte first, then length + 2 bytes; a length of 1 gives
// st2 = st1. A length other than 1 or 2 is an illegal status (PRR_ERR_ILLEGAL_STATUS) and nothing
// more is read.
[[nodiscard]] int readStatusVariable(ContextRuntime& rt, uint16_t timeCode, Status& out);
[[nodiscard]] int sendData(ContextRuntime& rt, std::span<const uint8_t> data, bool last);
// One data reply frame into `buffer` (256 bytes); `length` gets its data
// length. 16 when the end mark is not 03.
[[nodiscard]] int readDataFrame(ContextRuntime& rt, std::span<uint8_t, 256> buffer, uint16_t timeCode,
                                size_t& length);
// Frames until buffer.size() bytes have arrived (each frame's length cut to
// what is still missing); 16 when a frame ends with 03 too early. A frame that
// carries more than is missing is read whole; its surplus is dropped.
[[nodiscard]] int readData(ContextRuntime& rt, std::span<uint8_t> buffer, uint16_t timeCode);
// Waits until more than the command gap has passed since lastExchange.
void waitCommandGap(ContextRuntime& rt);

// Signature read exchange (0xC0) into ctx.signature; version read (0xC5) into
// ctx.versionReply.
[[nodiscard]] int signatureRead(ContextRuntime& rt);
[[nodiscard]] int versionRead(ContextRuntime& rt);

// Retry rule for a negative status with a limit other than 0xFFFF: the first
// retry writes "retrying..." at `percent`; each adds 1 to ctx.retryCount; at
// the limit "retry count <%d>" (percent 100) is written and kExhausted is
// returned (the caller fails with 12). Below it the input has been purged and
// the caller sends again.
// A limit of 0xFFFF is unlimited: kAgain, nothing counted, written or purged.
enum class Retry { kAgain, kExhausted };
struct RetryNotes {
    bool announce = true;            // write "retrying..." at the first retry
    const char* limitNote = nullptr; // record written at the limit before "retry count <%d>"
    int limitNotePercent = 0;
};
inline constexpr uint16_t kUnlimited = 0xFFFF;
Retry countRetry(ContextRuntime& rt, uint16_t limit, int percent, const RetryNotes& notes = {});

} // namespace torv::protocol
