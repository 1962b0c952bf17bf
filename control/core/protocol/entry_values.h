// The values of a communication entry of the PRM record: time codes, retry
// limits and skips, read from its parameter slots.
#pragma once

#include "control/torvctl.h"

#include <cstdint>

namespace torv::protocol {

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
// Every wait taken from a time code is capped at two minutes: a PRM file
// (its checksum valid or not) cannot make a command wait for days. The longest
// device waits, chip erases, take well under half of it.
inline constexpr uint32_t kMaxTimeoutMs = 120000;
// Clock time of `code` with the context's frequency and multiply rate,
// capped at kMaxTimeoutMs.
uint32_t clockMs(const FlashContext& ctx, uint16_t code);
// The longest time the entry's time codes ask for (the open wait's two parts
// added), before the cap.
uint64_t longestEntryTimeMs(const FlashContext& ctx, const EntryValues& values);

} // namespace torv::protocol
