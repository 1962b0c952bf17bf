// Load files for tests: Intel HEX and S-record text from bytes, a repeatable
// byte pattern, and an open load image that is closed at the end.
#pragma once

#include "control/torvctl.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace torv::test {

// One Intel HEX record, checksum included, without a line end.
std::string intelRecord(uint8_t type, uint16_t offset, const std::vector<uint8_t>& data);
// A data record (type 0).
std::string intelData(uint16_t offset, const std::vector<uint8_t>& data);
// An extended linear (type 4) or segment (type 2) address record.
std::string intelLinear(uint16_t upper);
std::string intelSegment(uint16_t segment);
inline const char* intelEnd()
{
    return ":00000001FF";
}

// One S-record of type `type` ('0' to '9') with an address of 2, 3 or 4
// bytes by type, checksum included, without a line end.
std::string sRecord(char type, uint32_t address, const std::vector<uint8_t>& data);

// An Intel HEX file that loads `bytes` at `address`: an extended linear
// address record before every 64 KiB page, data records of `perRecord` bytes
// that never cross a page, the end record; each record ends with CR LF.
std::string intelHex(uint32_t address, std::span<const uint8_t> bytes, size_t perRecord = 16);

// Bytes of a simple repeatable pattern that differs from one 256-byte frame
// to the next.
std::vector<uint8_t> patternBytes(size_t count, uint8_t seed = 0);

// An opened load file, waited for until its reader has finished.
class LoadedImage {
public:
    explicit LoadedImage(const std::string& path,
                         std::chrono::milliseconds timeout = std::chrono::seconds(30));
    ~LoadedImage();
    LoadedImage(const LoadedImage&) = delete;
    LoadedImage& operator=(const LoadedImage&) = delete;

    [[nodiscard]] LoadImage* get() const { return image_; }
    [[nodiscard]] bool complete() const;

private:
    LoadImage* image_ = nullptr;
};

} // namespace torv::test
