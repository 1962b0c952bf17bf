// Time codes and the oscillating-frequency data, read the way the device
// reads them: three decimal digits and a decimal exponent.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace torv::sim {

// Milliseconds of `code` (m x 10^e clock cycles) at `mhz` x `multiply`,
// rounded up to a whole millisecond. 0 when the clock is unknown (mhz <= 0).
uint32_t clockTimeMs(uint16_t code, double mhz, double multiply);

// The frequency in MHz of the 4 data bytes of the frequency command
// (hundreds, tens and units digit of m, then an exponent code 2 to 5), or
// nothing when the bytes are not a valid frequency of 0.01 to 100 MHz in
// the form a host builds (one decade per exponent code, m of 100 to 999).
std::optional<double> frequencyFromData(std::span<const uint8_t> data);

} // namespace torv::sim
