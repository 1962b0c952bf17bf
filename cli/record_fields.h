// The typed fields that a progress record's text carries, for its JSON
// object: "Device name: ...", "Device data:  10 7F 04 FE", "Device end addr:
// 0001FFFF", "Firmware Version: 1.23", "CHECK SUM: [8000]".
#pragma once

#include "cli/json_text.h"
#include "control/torvctl.h"

#include <cstdint>
#include <string>
#include <vector>

namespace torv::cli {

// The record's own fields (source, text, phase with its name, code, percent,
// scale) and the typed fields its text gives.
[[nodiscard]] JsonObject recordObject(const char* source, const ProgressRecord& record);

// Adds deviceName, signature (an array of byte values), endAddress, firmware
// or checksum when the text is one of the lines above.
void addTypedFields(JsonObject& object, const char* text);

// [16,127,4,254]
[[nodiscard]] std::string byteArray(const std::vector<uint8_t>& bytes);

} // namespace torv::cli
