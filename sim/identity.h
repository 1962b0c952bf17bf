// The device's identity as it goes on the wire.
#pragma once

#include "sim/simulator.h"

#include <cstdint>
#include <vector>

namespace torv::sim {

// The data of the signature reply: vendor, extension code, spec, [device
// extension,] the end address in three 7-bit groups (least significant
// first), 10 name characters (padded with zero bytes), then in the short form
// the block count, each block's end (3 bytes, most significant first), the
// area count and each area's end; in the extended form the security byte and
// the boot block. At most 256 bytes: a layout longer than one frame is cut.
std::vector<uint8_t> signatureData(const DeviceIdentity& identity);

// True when the signature is sent in the extended form: extension code 7F
// with spec 02 or 04, or (PRM version 0x413 on) 7F 01 with device extension FE.
bool isExtendedSignature(const std::array<uint8_t, 4>& signature, uint16_t prmVersion);

// Sets the version bytes B3 B4 B5 so that B3 * 256 + B4 * 16 + B5 == value.
void setFirmware(DeviceIdentity& identity, uint16_t value);

// True for the signature of a device that talks at 115200 from reset.
bool isHighSpeedSignature(const std::array<uint8_t, 4>& signature);

} // namespace torv::sim
