/*
 * Builds Intel HEX and S-record text for tests and waits for a load file to be read. Each record
 * is first laid out as bytes (count, address, type or data) and passed to record(), which writes
 * them in hex and appends the checksum. intelHex splits a run of bytes into data records, with a
 * linear address record at each new 64 KiB page. LoadedImage opens a file and polls the image
 * status until reading has ended.
 */
#include "tests/support/load_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

namespace torv::test {
namespace {

void appendHex(std::string& out, uint8_t byte)
{
    static const char digits[] = "0123456789ABCDEF";
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
}

// The prefix, then the bytes in hex, then their checksum: Intel HEX takes the
// two's complement of the sum, S-records its one's complement.
std::string record(const char* prefix, const std::vector<uint8_t>& bytes, bool intel)
{
    std::string out = prefix;
    uint8_t sum = 0;
    for (uint8_t b : bytes) {
        appendHex(out, b);
        sum = static_cast<uint8_t>(sum + b);
    }
    // Worked example, intelLinear(1): the bytes 02 00 00 04 00 01 sum to 0x07. Intel gives
    // 0x100-0x07 = F9, i.e. ":020000040001F9", and an S-record would give ~0x07 = F8. A sum of 0
    // gives 00 either way.
    appendHex(out, intel ? static_cast<uint8_t>(0x100 - sum) : static_cast<uint8_t>(~sum));
    return out;
}

} // namespace

std::string intelRecord(uint8_t type, uint16_t offset, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> bytes{static_cast<uint8_t>(data.size()), static_cast<uint8_t>(offset >> 8),
                               static_cast<uint8_t>(offset), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    return record(":", bytes, true);
}

std::string intelData(uint16_t offset, const std::vector<uint8_t>& data)
{
    return intelRecord(0, offset, data);
}

std::string intelLinear(uint16_t upper)
{
    return intelRecord(4, 0, {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)});
}

std::string intelSegment(uint16_t segment)
{
    return intelRecord(2, 0, {static_cast<uint8_t>(segment >> 8), static_cast<uint8_t>(segment)});
}

std::string sRecord(char type, uint32_t address, const std::vector<uint8_t>& data)
{
    int addressBytes = 2;
    if (type == '2' || type == '8') {
        addressBytes = 3;
    } else if (type == '3' || type == '7') {
        addressBytes = 4;
    }
    // The count byte covers the address, data and checksum. An S1 record with 4 data bytes has a
    // count of 2+4+1 = 7.
    std::vector<uint8_t> bytes{static_cast<uint8_t>(addressBytes + data.size() + 1)};
    for (int i = addressBytes - 1; i >= 0; --i) {
        bytes.push_back(static_cast<uint8_t>(address >> (8 * i)));
    }
    bytes.insert(bytes.end(), data.begin(), data.end());
    const char prefix[3] = {'S', type, '\0'};
    return record(prefix, bytes, false);
}

std::string intelHex(uint32_t address, std::span<const uint8_t> bytes, size_t perRecord)
{
    std::string out;
    // at >> 16 is at most 0xFFFF and never equals this start value, so the first record is always
    // preceded by a linear address record.
    uint32_t page = 0xFFFFFFFF;
    for (size_t done = 0; done < bytes.size();) {
        const uint32_t at = address + static_cast<uint32_t>(done);
        if (at >> 16 != page) {
            page = at >> 16;
            out += intelLinear(static_cast<uint16_t>(page)) + "\r\n";
        }
        size_t n = std::min(perRecord, bytes.size() - done);
        // Worked example: at 0xFFF8 with 16 bytes per record, the first record takes only
        // 0x10000-0xFFF8 = 8 bytes. The next pass writes a linear record for page 1 and continues
        // at offset 0.
        n = std::min<size_t>(n, 0x10000 - (at & 0xFFFF)); // never cross a 64 KiB page
        const auto chunk = bytes.subspan(done, n);
        out += intelData(static_cast<uint16_t>(at), {chunk.begin(), chunk.end()}) + "\r\n";
        done += n;
    }
    return out + intelEnd() + "\r\n";
}

std::vector<uint8_t> patternBytes(size_t count, uint8_t seed)
{
    std::vector<uint8_t> out(count);
    for (size_t i = 0; i < count; ++i) {
        // The (i >> 8) * 7 term shifts the pattern once per 256 bytes, so consecutive 256-byte
        // frames differ.
        out[i] = static_cast<uint8_t>((i * 31 + (i >> 8) * 7 + seed) & 0xFF);
    }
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
    // Polls every 1 ms while the status is PRR_LOAD_READING. complete() later tells whether
    // reading ended complete.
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
