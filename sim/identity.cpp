/*
 * Builds the device identity that the simulator reports, and the bytes of its signature reply.
 * identityFromPrm takes the signature, name, end address, block and area ends and firmware code
 * from one communication entry of a PRM record. setFirmware and isExtendedSignature can later
 * adjust an identity whose signature or version is overridden. signatureData then lays the
 * identity out in its short or extended form.
 */
#include "sim/identity.h"

#include <algorithm>
#include <cstring>

namespace torv::sim {

namespace {

// Appends only the low 24 bits of value, most significant first: 0x01FFFF gives 01 FF FF, and any
// bits above 23 are left out.
void putMsbFirst(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

// Collects each entry's end in table order. A null table or a count of zero or less gives an empty
// list, so the reply then carries a count byte of 0.
std::vector<uint32_t> rangeEnds(const RangeEntry* table, int32_t count)
{
    std::vector<uint32_t> ends;
    if (table == nullptr || count <= 0) {
        return ends;
    }
    for (int32_t i = 0; i < count; ++i) {
        ends.push_back(table[i].end);
    }
    return ends;
}

} // namespace

// B4 and B5 are single digits (0 to 15), B3 takes the rest (a digit as well
// while the value is below 0x1000, as every firmware code is).
void setFirmware(DeviceIdentity& identity, uint16_t value)
{
    identity.version[3] = static_cast<uint8_t>(value >> 8);
    identity.version[4] = static_cast<uint8_t>((value >> 4) & 0xF);
    identity.version[5] = static_cast<uint8_t>(value & 0xF);
}

// The vendor byte (index 0) never takes part in the test.
bool isExtendedSignature(const std::array<uint8_t, 4>& signature, uint16_t prmVersion)
{
    bool bySpec = signature[1] == 0x7F && (signature[2] == 0x02 || signature[2] == 0x04);
    bool byDevext =
        prmVersion >= 0x413 && signature[1] == 0x7F && signature[2] == 0x01 && signature[3] == 0xFE;
    return bySpec || byDevext;
}

DeviceIdentity identityFromPrm(const PrmRecord& prm, int entry)
{
    // An entry out of range is pulled to the nearest valid one: -1 reads entry 0.
    entry = std::clamp(entry, 0, PRR_MAX_ENTRIES - 1);
    const CommEntry& comm = prm.entries[entry];
    const PmtSignature& slot = comm.slots[PRR_SLOT_16].signature;

    DeviceIdentity identity;
    identity.signature = {slot.vendor, slot.extcode, slot.spec, slot.devext};
    bool extendedSpec = slot.extcode == 0x7F && (slot.spec == 0x02 || slot.spec == 0x04);
    bool extendedNew =
        prm.prmVersion >= 0x413 && slot.extcode == 0x7F && slot.spec == 0x01 && slot.devext == 0xFE;
    identity.extended = extendedSpec || extendedNew;
    // The name field need not be NUL-terminated, so strnlen stops at the field's size; only 10
    // characters fit the reply.
    identity.name.assign(slot.deviceName, strnlen(slot.deviceName, sizeof slot.deviceName));
    if (identity.name.size() > 10) {
        identity.name.resize(10);
    }
    identity.endAddress = slot.endAddress;
    identity.blockEnds = rangeEnds(prm.blockTable, prm.blockCount);
    identity.areaEnds = rangeEnds(prm.areaTable, prm.areaCount);
    // Only B3 to B5 change below; B1 stays 1 and the other bytes stay 0.
    identity.version = {0, 1, 0, 0, 0, 0};
    setFirmware(identity, comm.slots[PRR_SLOT_18].words.h4[0]);
    return identity;
}

// 7F 04 FE also passes the extended test (spec 04), so a high-speed device always answers in the
// extended form.
bool isHighSpeedSignature(const std::array<uint8_t, 4>& signature)
{
    return signature[1] == 0x7F && signature[2] == 0x04 && signature[3] == 0xFE;
}

std::vector<uint8_t> signatureData(const DeviceIdentity& identity)
{
    std::vector<uint8_t> data{identity.signature[0], identity.signature[1], identity.signature[2]};
    if (identity.extended) {
        data.push_back(identity.signature[3]);
    }
    // The end address goes out in 7-bit groups, least significant first: 0x3FFFF gives 7F 7F 0F.
    data.push_back(static_cast<uint8_t>(identity.endAddress & 0x7F));
    data.push_back(static_cast<uint8_t>((identity.endAddress >> 7) & 0x7F));
    data.push_back(static_cast<uint8_t>((identity.endAddress >> 14) & 0x7F));
    for (size_t i = 0; i < 10; ++i) {
        // Each character is cut to 7 bits, and a short name is padded to 10 with zero bytes.
        data.push_back(i < identity.name.size() ? static_cast<uint8_t>(identity.name[i] & 0x7F) : 0);
    }
    if (identity.extended) {
        data.push_back(identity.securityByte);
        data.push_back(identity.bootBlock);
        return data;
    }
    data.push_back(static_cast<uint8_t>(identity.blockEnds.size()));
    for (uint32_t end : identity.blockEnds) {
        putMsbFirst(data, end);
    }
    data.push_back(static_cast<uint8_t>(identity.areaEnds.size()));
    for (uint32_t end : identity.areaEnds) {
        putMsbFirst(data, end);
    }
    // The short form has 18 fixed bytes plus 3 per block and per area, so 80 or more ranges in all
    // pass 256 bytes and the tail is cut.
    if (data.size() > 256) {
        data.resize(256);
    }
    return data;
}

} // namespace torv::sim
