#include "tests/support/load_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

namespace torv::test {
namespace {

std::string record(uint8_t type, uint16_t offset, std::span<const uint8_t> data)
{
    unsigned sum = static_cast<unsigned>(data.size()) + (offset >> 8) + (offset & 0xFF) + type;
    char head[16];
    std::snprintf(head, sizeof head, ":%02X%04X%02X", static_cast<unsigned>(data.size()), offset, type);
    std::string line = head;
    for (uint8_t b : data) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", b);
        line += hex;
        sum += b;
    }
    char tail[8];
    std::snprintf(tail, sizeof tail, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + tail;
}

} // namespace

std::string intelHex(uint32_t address, std::span<const uint8_t> bytes)
{
    std::string out;
    uint32_t upper = 0xFFFFFFFF;
    for (size_t i = 0; i < bytes.size();) {
        uint32_t a = address + static_cast<uint32_t>(i);
        if ((a >> 16) != upper) {
            upper = a >> 16;
            uint8_t ext[2] = {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)};
            out += record(4, 0, ext);
        }
        size_t n = std::min<size_t>(16, bytes.size() - i);
        n = std::min<size_t>(n, 0x10000 - (a & 0xFFFF)); // never cross a 64 KiB boundary
        out += record(0, static_cast<uint16_t>(a & 0xFFFF), bytes.subspan(i, n));
        i += n;
    }
    out += record(1, 0, {});
    return out;
}

std::vector<uint8_t> patternBytes(size_t count, uint8_t seed)
{
    std::vector<uint8_t> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>((i * 31 + (i >> 8) * 7 + seed) & 0xFF);
    return out;
}

LoadedImage::LoadedImage(const std::string& path, std::chrono::milliseconds timeout)
{
    image_ = PRRHexOpen(path.c_str(), nullptr, PRR_NOTIFY_LOAD, nullptr);
    if (!image_) {
        ADD_FAILURE() << "PRRHexOpen failed for " << path;
        return;
    }
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (__atomic_load_n(&image_->status, __ATOMIC_ACQUIRE) == PRR_LOAD_READING) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ADD_FAILURE() << "the load-file reader did not finish in time";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

LoadedImage::~LoadedImage()
{
    PRRHexClose(image_);
}

bool LoadedImage::complete() const
{
    return image_ && __atomic_load_n(&image_->status, __ATOMIC_ACQUIRE) == PRR_LOAD_COMPLETE;
}

} // namespace torv::test
