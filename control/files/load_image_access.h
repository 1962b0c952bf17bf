// Internal access to a complete load image for the program, verify and
// checksum sequences.
#pragma once

#include "control/torvctl.h"

#include <cstdint>

namespace torv {

// 1 (outputs untouched) when the handle is not a live handle or its status is
// not complete; otherwise stores imageStart and imageLength and returns 0.
int hexGetRange(const LoadImage* image, uint32_t& start, uint32_t& length);
// The 2 MiB image when the handle is live and complete, otherwise null. The
// buffer runs 256 bytes (all 0xFF) past 0x1FFFFF, so every byte from
// imageStart to imageStart + imageLength - 1 may be read.
const uint8_t* hexGetImage(const LoadImage* image);

} // namespace torv
