// Frames, checksums, time codes and the frequency encoding of the programmer
// wire protocol.
#include "control/core/protocol/wire_protocol.h"

#include "control/torvctl.h"

#include <cmath>

namespace torv::protocol {
namespace {

// Longest time any conversion gives: about 24.8 days. Keeps sums of two
// times and tick arithmetic far from 32-bit overflow.
constexpr double kMaxTimeMs = 0x7FFFFFFF;
// Device clock (MHz) taken for a zero, negative or non-finite frequency x
// multiply rate: the lowest oscillator frequency accepted, at rate 1.
constexpr double kFallbackClockMHz = 0.01;
// Floating-point slack: 8 MHz x 100 must give mantissa 800, and 100000
// cycles at 10 MHz exactly 10 ms, not 11.
constexpr double kSlack = 1e-9;

// m x 10^e of a time code: three digit nibbles (hundreds, tens, units) above
// the exponent nibble.
double timeCodeCount(uint16_t code)
{
    int exponent = code & 0xF;
    int mantissa = ((code >> 12) & 0xF) * 100 + ((code >> 8) & 0xF) * 10 + ((code >> 4) & 0xF);
    return mantissa * std::pow(10.0, exponent);
}

uint32_t capped(double ms)
{
    return static_cast<uint32_t>(std::fmin(ms, kMaxTimeMs));
}

} // namespace

uint8_t frameChecksum(std::span<const uint8_t> covered)
{
    uint8_t sum = 0;
    for (uint8_t byte : covered) {
        sum = static_cast<uint8_t>(sum + byte);
    }
    return static_cast<uint8_t>(0 - sum);
}

size_t buildCommandFrame(uint8_t code, std::span<const uint8_t> data, std::span<uint8_t> out)
{
    size_t n = data.size();
    if (n > kMaxCommandData || out.size() < 5 + n) {
        return 0;
    }
    out[0] = kSoh;
    out[1] = static_cast<uint8_t>(n + 1);
    out[2] = code;
    for (size_t i = 0; i < n; ++i) {
        out[3 + i] = data[i];
    }
    out[3 + n] = frameChecksum(out.subspan(1, 2 + n));
    out[4 + n] = kEtx;
    return 5 + n;
}

size_t buildDataFrame(std::span<const uint8_t> data, bool last, std::span<uint8_t> out)
{
    size_t n = data.size();
    if (n == 0 || n > kMaxDataFrame || out.size() < 4 + n) {
        return 0;
    }
    out[0] = kStx;
    out[1] = static_cast<uint8_t>(n); // 256 goes out as 0
    for (size_t i = 0; i < n; ++i) {
        out[2 + i] = data[i];
    }
    out[2 + n] = frameChecksum(out.subspan(1, 1 + n));
    out[3 + n] = last ? kEtx : kEtb;
    return 4 + n;
}

void putAddress(uint32_t address, uint8_t* out)
{
    out[0] = static_cast<uint8_t>(address >> 16);
    out[1] = static_cast<uint8_t>(address >> 8);
    out[2] = static_cast<uint8_t>(address);
}

uint32_t clockTimeMs(uint16_t code, double frequencyMHz, double multiplyRate)
{
    double clockMHz = frequencyMHz * multiplyRate;
    if (!std::isfinite(clockMHz) || clockMHz <= 0.0) {
        clockMHz = kFallbackClockMHz;
    }
    double ms = timeCodeCount(code) / (clockMHz * 1000.0);
    return capped(std::ceil(ms - kSlack));
}

uint32_t plainTimeMs(uint16_t code)
{
    return capped(std::floor(timeCodeCount(code) / 1000.0));
}

int encodeFrequency(double frequencyMHz, std::array<uint8_t, 4>& out)
{
    double f = frequencyMHz;
    if (!(f >= 0.01 && f <= 100.0)) { // refuses NaN too
        return PRR_ERR_PRM_FILE;
    }
    uint8_t exponentCode = 2;
    double scale = 10000.0;
    if (f >= 10.0) {
        exponentCode = 5;
        scale = 10.0;
    } else if (f >= 1.0) {
        exponentCode = 4;
        scale = 100.0;
    } else if (f >= 0.1) {
        exponentCode = 3;
        scale = 1000.0;
    }
    auto m = static_cast<unsigned>(std::floor(f * scale + kSlack));
    out = {static_cast<uint8_t>(m / 100), static_cast<uint8_t>(m % 100 / 10), static_cast<uint8_t>(m % 10),
           exponentCode};
    return PRR_OK;
}

} // namespace torv::protocol
