// Time codes and limits of a communication entry, read from the context's PRM
// copy. "Hn" is the n-th H4 value of a slot, counted after its H8 values.
#include "control/core/protocol/entry_values.h"

#include "control/core/protocol/wire_protocol.h"
#include <algorithm>
#include <array>

namespace torv::protocol {
namespace {

// Every lookup into ctx.prm.entries passes through this bound, 0 to PRR_MAX_ENTRIES - 1.
bool validEntry(int index)
{
    return index >= 0 && index < PRR_MAX_ENTRIES;
}

// The slot's H4 values by position n = 1, 2, ...
uint16_t word(const PmtWords& slot, int n)
{
    // n counts from 1: word(slot, 2) reads h4[1]. Every caller here passes 1 to 11.
    return slot.h4[n - 1];
}
uint16_t word(const PmtLong1& slot, int n)
{
    return slot.h4[n - 1];
}
uint16_t word(const PmtLong2& slot, int n)
{
    return slot.h4[n - 1];
}
uint16_t word(const PmtTable& slot, int n)
{
    return slot.h4[n - 1];
}

} // namespace

EntryValues entryValues(const FlashContext& ctx, int index)
{
    // -1 selects the context's current entry. Any other index out of range yields all-zero values.
    if (index == -1) {
        index = ctx.entryIndex;
    }
    EntryValues v{};
    if (!validEntry(index)) {
        return v;
    }
    // Each slot is read through the member that matches its layout: words for slots 0, 11, 12, 15
    // and 18, long1 for 2 to 5, long2 for 6 and 7, and table for 8.
    const PmtSlot* slots = ctx.prm.entries[index].slots;
    const PmtWords& general = slots[PRR_SLOT_0].words;
    v.commandGap = word(general, 2);
    v.dataReply = word(general, 9);

    const PmtLong1& blank = slots[PRR_SLOT_2].long1;
    v.blankStatus = word(blank, 2);
    v.blankRetries = word(blank, 4);
    const PmtLong1& erase = slots[PRR_SLOT_3].long1;
    v.eraseStatus = word(erase, 2);
    v.eraseRetries = word(erase, 4);
    const PmtLong1& program = slots[PRR_SLOT_4].long1;
    v.programStatus = word(program, 2);
    v.programRetries = word(program, 4);
    v.programFinal = word(program, 6);
    const PmtLong1& verify = slots[PRR_SLOT_5].long1;
    v.verifyStatus = word(verify, 2);
    v.verifyRetries = word(verify, 4);

    const PmtLong2& security = slots[PRR_SLOT_6].long2;
    v.securityStatus = word(security, 2);
    v.securityRetries = word(security, 4);
    v.securityFinal = word(security, 6);
    v.checksumStatus = word(slots[PRR_SLOT_7].long2, 2);

    const PmtTable& tables = slots[PRR_SLOT_8].table;
    // The two skip values come straight from the table slot's skip array, not from its H4 values.
    v.sequenceTableSkip = tables.skip[0];
    v.dataTableSkip = tables.skip[1];
    v.tableSettle = word(tables, 1);
    v.tableStatus = word(tables, 2);
    v.tableRetries = word(tables, 4);

    v.idStatus = word(slots[PRR_SLOT_11].words, 2);
    const PmtWords& frequency = slots[PRR_SLOT_12].words;
    v.frequencyStatus = word(frequency, 2);
    // In this slot the retries sit at position 3, unlike the other retry counts here, which sit at
    // position 4.
    v.frequencyRetries = word(frequency, 3);

    const PmtWords& reset = slots[PRR_SLOT_15].words;
    // The open wait has two parts, a clock code and a plain value, which longestEntryTimeMs adds
    // together.
    v.openWaitClock = word(reset, 4);
    v.openWaitPlain = word(reset, 6);
    v.resetStatus = word(reset, 9);
    v.resetRetries = word(reset, 10);
    v.pulseGap = word(reset, 11);

    const PmtWords& firmware = slots[PRR_SLOT_18].words;
    v.firmware[0] = word(firmware, 1);
    v.firmware[1] = word(firmware, 2);
    return v;
}

bool isHighSpeedEntry(const FlashContext& ctx, int index)
{
    if (!validEntry(index)) {
        return false;
    }
    const PmtSignature& signature = ctx.prm.entries[index].slots[PRR_SLOT_16].signature;
    // Only an exact match of all three signature fields counts. An invalid index, or any other
    // combination, gives false.
    return signature.extcode == 0x7F && signature.spec == 0x04 && signature.devext == 0xFE;
}

uint32_t clockMs(const FlashContext& ctx, uint16_t code)
{
    // clockTimeMs turns the code into milliseconds from the setup's frequency and multiply rate;
    // the result is capped at kMaxTimeoutMs.
    return std::min(clockTimeMs(code, ctx.setup.frequency, ctx.setup.multiplyRate), kMaxTimeoutMs);
}

uint64_t longestEntryTimeMs(const FlashContext& ctx, const EntryValues& values)
{
    // Unlike clockMs, this is not capped and is widened to 64 bits, so the longest time may exceed
    // kMaxTimeoutMs.
    auto clock = [&ctx](uint16_t code) {
        return uint64_t{clockTimeMs(code, ctx.setup.frequency, ctx.setup.multiplyRate)};
    };
    // The command gap has its own, lower cap.
    const std::array<uint16_t, 14> codes{
        values.dataReply,       values.blankStatus,  values.eraseStatus,    values.programStatus,
        values.programFinal,    values.verifyStatus, values.securityStatus, values.securityFinal,
        values.checksumStatus,  values.tableSettle,  values.tableStatus,    values.idStatus,
        values.frequencyStatus, values.resetStatus,
    };
    // The two open-wait parts count as one wait: a clock part of 100 ms and a plain part of 50 ms
    // enter the comparison as 150 ms.
    uint64_t longest = clock(values.openWaitClock) + plainTimeMs(values.openWaitPlain);
    longest = std::max(longest, clock(values.pulseGap));
    // The result is the largest single wait among the open wait, the pulse gap and these 14 codes.
    // Retry counts do not multiply it.
    for (uint16_t code : codes) {
        longest = std::max(longest, clock(code));
    }
    return longest;
}

} // namespace torv::protocol
