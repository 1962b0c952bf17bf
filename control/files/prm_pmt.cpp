// PMT lines: three header bytes (lead, type, trail), then the parameters of
// the type, stored in the type's slot of the current communication entry.
#include "control/files/prm_read_state.h"

#include <optional>
#include <span>

namespace torv::prm {
namespace {

// Where a PMT type goes: a slot index, or dropped (type 9 has no slot: its
// line is accepted and its bytes are not kept).
constexpr int kDropped = -1;

std::optional<int> slotOf(uint8_t type)
{
    switch (type) {
    case 16:
        return PRR_SLOT_16;
    case 17:
        return PRR_SLOT_17;
    case 18:
        return PRR_SLOT_18;
    case 19:
        return PRR_SLOT_19;
    case 20:
        return PRR_SLOT_20;
    case 21:
        return PRR_SLOT_21;
    case 0:
        return PRR_SLOT_0;
    case 1:
        return PRR_SLOT_1;
    case 2:
        return PRR_SLOT_2;
    case 3:
        return PRR_SLOT_3;
    case 4:
        return PRR_SLOT_4;
    case 5:
        return PRR_SLOT_5;
    case 6:
        return PRR_SLOT_6;
    case 7:
        return PRR_SLOT_7;
    case 8:
        return PRR_SLOT_8;
    case 9:
        return kDropped;
    case 11:
        return PRR_SLOT_11;
    case 12:
        return PRR_SLOT_12;
    case 13:
        return PRR_SLOT_13;
    case 14:
        return PRR_SLOT_14;
    case 15:
        return PRR_SLOT_15;
    default:
        return std::nullopt;
    }
}

// How many H4 values follow the H8 (types 2 to 5) or the two H8 (6, 7), and
// how many plain H4 values the word types take.
int wordCount(uint8_t type)
{
    switch (type) {
    case 0:
        return 9;
    case 2:
        return 4;
    case 3:
        return 12;
    case 4:
        return 10;
    case 5:
        return 6;
    case 6:
        return 9;
    case 7:
    case 11:
        return 2;
    case 12:
        return 3;
    case 13:
        return 12;
    case 14:
        return 2;
    case 15:
        return 12;
    case 17:
    case 18:
        return 2;
    default:
        return 0;
    }
}

void readWords(std::span<uint16_t> words, int count, ValueList& values)
{
    for (int i = 0; i < count && i < static_cast<int>(words.size()); ++i) {
        store(words[static_cast<size_t>(i)], h4(values.next()));
    }
}

void readSignature(PmtSignature& slot, ValueList& values)
{
    slot.devext = 0;
    store(slot.vendor, h2(values.next()));
    store(slot.extcode, h2(values.next()));
    store(slot.spec, h2(values.next()));
    store(slot.devext, h2(values.next()));
    uint32_t end = 0;
    for (int shift = 0; shift <= 14; shift += 7) {
        end |= static_cast<uint32_t>(h2(values.next()).value_or(0) & 0x7F) << shift;
    }
    slot.endAddress = end;
    // The name: H2 values up to the first token that is missing or not two
    // characters long; characters past the field's room are dropped.
    size_t length = 0;
    for (auto c = h2(values.next()); c; c = h2(values.next())) {
        if (length < PRR_DEVICE_NAME_CHARS) {
            slot.deviceName[length++] = static_cast<char>(*c & 0x7F);
        }
    }
    slot.deviceName[length] = '\0';
}

void readType1(PmtType1& slot, ValueList& values)
{
    store(slot.count, dec(values.next()));
    store(slot.d4, d4(values.next()));
    readWords(slot.h4, 12, values);
}

void readType19(PmtType19& slot, ValueList& values)
{
    store(slot.timeMs1, t4Ms(values.next()));
    store(slot.timeMs2, t4Ms(values.next()));
    store(slot.d4, d4(values.next()));
    store(slot.timeS, t4Seconds(values.next()));
    store(slot.h4a, h4(values.next()));
    store(slot.h2, h2(values.next()));
    store(slot.h4b, h4(values.next()));
}

void readType20(PmtType20& slot, ValueList& values)
{
    store(slot.timeS, t4Seconds(values.next()));
    store(slot.h4, h4(values.next()));
}

void readType21(PmtType21& slot, ValueList& values)
{
    store(slot.d4, d4(values.next()));
    store(slot.h4, h4(values.next()));
}

void readLong1(PmtLong1& slot, uint8_t type, ValueList& values)
{
    store(slot.h8, h8(values.next()));
    readWords(slot.h4, wordCount(type), values);
}

void readLong2(PmtLong2& slot, uint8_t type, ValueList& values)
{
    store(slot.h8[0], h8(values.next()));
    store(slot.h8[1], h8(values.next()));
    readWords(slot.h4, wordCount(type), values);
}

void readTable(PmtTable& slot, ValueList& values)
{
    store(slot.skip[0], h4(values.next()));
    store(slot.skip[1], h4(values.next()));
    store(slot.h8, h8(values.next()));
    readWords(slot.h4, 4, values);
}

void readParameters(PmtSlot& slot, uint8_t type, ValueList& values)
{
    switch (type) {
    case 16:
        readSignature(slot.signature, values);
        break;
    case 1:
        readType1(slot.type1, values);
        break;
    case 19:
        readType19(slot.type19, values);
        break;
    case 20:
        readType20(slot.type20, values);
        break;
    case 21:
        readType21(slot.type21, values);
        break;
    case 2:
    case 3:
    case 4:
    case 5:
        readLong1(slot.long1, type, values);
        break;
    case 6:
    case 7:
        readLong2(slot.long2, type, values);
        break;
    case 8:
        readTable(slot.table, values);
        break;
    default:
        readWords(slot.words.h4, wordCount(type), values);
        break;
    }
}

} // namespace

bool readPmtValues(PrmRecord& record, int32_t current, ValueList& values)
{
    uint8_t lead = h2(values.next()).value_or(0xFF);
    uint8_t type = h2(values.next()).value_or(0xFF);
    uint8_t trail = h2(values.next()).value_or(0xFF);
    if (lead == 0xFF || type == 0xFF) {
        return false;
    }
    std::optional<int> slotIndex = slotOf(type);
    if (!slotIndex) {
        return false;
    }
    // A PMT line outside entries 0 to 7 has no entry to go to.
    if (!entryNumber(current)) {
        return false;
    }
    if (*slotIndex == kDropped) {
        return true;
    }
    PmtSlot& slot = record.entries[current].slots[*slotIndex];
    slot.header.lead = lead;
    slot.header.type = type;
    slot.header.trail = trail;
    readParameters(slot, type, values);
    return true;
}

} // namespace torv::prm
