// Load files for tests: Intel HEX text from bytes, and an open load image
// that is closed at the end.
#pragma once

#include "control/torvctl.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace torv::test {

// Intel HEX records (16 data bytes each, extended linear address records
// where needed) for `bytes` at `address`, and the end record.
std::string intelHex(uint32_t address, std::span<const uint8_t> bytes);

// Bytes of a simple repeatable pattern.
std::vector<uint8_t> patternBytes(size_t count, uint8_t seed = 0);

// An opened load file, waited for until its reader has finished.
class LoadedImage {
public:
    explicit LoadedImage(const std::string& path,
                         std::chrono::milliseconds timeout = std::chrono::seconds(30));
    ~LoadedImage();
    LoadedImage(const LoadedImage&) = delete;
    LoadedImage& operator=(const LoadedImage&) = delete;

    LoadImage* get() const { return image_; }
    bool complete() const;

private:
    LoadImage* image_ = nullptr;
};

} // namespace torv::test
