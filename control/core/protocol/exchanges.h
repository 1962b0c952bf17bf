// The exchange routines the sequences are built from: one command or data
// frame out, its status or data reply in, with the entry's time-outs, the
// command gap and the retry rule.
#pragma once

#include "control/core/protocol/entry_values.h"
#include "control/core/protocol/wire_protocol.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace torv {
struct ContextRuntime;
}

namespace torv::protocol {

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
