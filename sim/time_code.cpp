#include "sim/time_code.h"

#include <cmath>

namespace torv::sim {

uint32_t clockTimeMs(uint16_t code, double mhz, double multiply)
{
    if (mhz <= 0.0 || multiply <= 0.0) {
        return 0;
    }
    unsigned exponent = code & 0xF;
    unsigned mantissa = ((code >> 12) & 0xF) * 100 + ((code >> 8) & 0xF) * 10 + ((code >> 4) & 0xF);
    double cycles = mantissa * std::pow(10.0, exponent);
    double ms = cycles / (mhz * multiply) * 0.001;
    double rounded = std::ceil(ms - 1e-9);
    return rounded > 4.0e9 ? 4000000000u : static_cast<uint32_t>(rounded);
}

std::optional<double> frequencyFromData(std::span<const uint8_t> data)
{
    if (data.size() != 4) {
        return std::nullopt;
    }
    // The hundreds digit may be 10: exactly 100 MHz is sent as 0A 00 00 05.
    if (data[0] > 10 || data[1] > 9 || data[2] > 9 || data[3] < 2 || data[3] > 5) {
        return std::nullopt;
    }
    unsigned mantissa = data[0] * 100u + data[1] * 10u + data[2];
    // Each exponent code covers one decade, so m always has three digits.
    unsigned highest = data[3] == 5 ? 1000u : 999u;
    if (mantissa < 100 || mantissa > highest) {
        return std::nullopt;
    }
    double mhz = mantissa / std::pow(10.0, 6 - data[3]);
    if (mhz < 0.01 - 1e-12 || mhz > 100.0 + 1e-12) {
        return std::nullopt;
    }
    return mhz;
}

} // namespace torv::sim
