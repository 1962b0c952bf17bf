#include "load_test_support.h"

#include "control/files/load_image_access.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <stdlib.h>

namespace loadtest {

namespace {

void appendHex(std::string& out, uint8_t byte)
{
    static const char digits[] = "0123456789ABCDEF";
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
}

} // namespace

std::string intelRecord(uint8_t type, uint16_t offset, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> bytes{static_cast<uint8_t>(data.size()), static_cast<uint8_t>(offset >> 8),
                               static_cast<uint8_t>(offset), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    uint8_t sum = 0;
    std::string out = ":";
    for (uint8_t b : bytes) {
        appendHex(out, b);
        sum = static_cast<uint8_t>(sum + b);
    }
    appendHex(out, static_cast<uint8_t>(0x100 - sum));
    return out;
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
    if (type == '2' || type == '8')
        addressBytes = 3;
    else if (type == '3' || type == '7')
        addressBytes = 4;
    std::vector<uint8_t> bytes{static_cast<uint8_t>(addressBytes + data.size() + 1)};
    for (int i = addressBytes - 1; i >= 0; --i)
        bytes.push_back(static_cast<uint8_t>(address >> (8 * i)));
    bytes.insert(bytes.end(), data.begin(), data.end());
    uint8_t sum = 0;
    std::string out = "S";
    out += type;
    for (uint8_t b : bytes) {
        appendHex(out, b);
        sum = static_cast<uint8_t>(sum + b);
    }
    appendHex(out, static_cast<uint8_t>(~sum));
    return out;
}

std::vector<uint8_t> pattern(size_t count, uint8_t first)
{
    std::vector<uint8_t> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>(first + i * 7);
    return out;
}

std::string intelFile(uint32_t address, const std::vector<uint8_t>& data, size_t perRecord)
{
    std::string out;
    uint32_t page = 0xFFFFFFFF;
    for (size_t done = 0; done < data.size();) {
        const uint32_t at = address + static_cast<uint32_t>(done);
        if (at >> 16 != page) {
            page = at >> 16;
            out += intelLinear(static_cast<uint16_t>(page)) + "\n";
        }
        size_t n = std::min(perRecord, data.size() - done);
        n = std::min<size_t>(n, 0x10000 - (at & 0xFFFF)); // stay in the page
        std::vector<uint8_t> chunk(data.begin() + static_cast<long>(done),
                                   data.begin() + static_cast<long>(done + n));
        out += intelData(static_cast<uint16_t>(at), chunk) + "\n";
        done += n;
    }
    return out + intelEnd() + "\n";
}

Collector::Collector() : notice_{{&Collector::post}, this} {}

void Collector::post(PRRNotifyTarget* self, uint32_t message, uintptr_t, intptr_t)
{
    Collector& owner = *reinterpret_cast<Notice*>(self)->owner;
    int count = 0;
    {
        std::lock_guard lock(owner.mutex_);
        count = ++owner.notices_;
        owner.messages_.push_back(message);
    }
    owner.arrived_.notify_all();
    if (owner.onNotice)
        owner.onNotice(count);
}

bool Collector::fetchUntilDone(LoadImage* image, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (!arrived_.wait_until(lock, deadline,
                                     [&] { return notices_ > static_cast<int>(records_.size()); }))
                return false;
        }
        records_.push_back(*PRRHexGetProg(image));
        if (records_.back().phase == 5)
            return true;
    }
}

bool Collector::waitNotices(int count, std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, limit, [&] { return notices_ >= count; });
}

int Collector::notices() const
{
    std::lock_guard lock(mutex_);
    return notices_;
}

std::vector<uint32_t> Collector::messages() const
{
    std::lock_guard lock(mutex_);
    return messages_;
}

int32_t statusOf(LoadImage* image)
{
    return std::atomic_ref<int32_t>(image->status).load(std::memory_order_acquire);
}

bool waitStatus(LoadImage* image, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (statusOf(image) == PRR_LOAD_READING) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

Loaded loadText(const std::string& content)
{
    TempDir dir;
    const std::string file = dir.write("load.hex", content);
    Collector collector;
    Loaded out;
    LoadImage* image = PRRHexOpen(file.c_str(), collector.target(), PRR_NOTIFY_LOAD, nullptr);
    if (image == nullptr)
        return out;
    out.opened = true;
    if (collector.fetchUntilDone(image)) {
        out.code = collector.records().back().code;
        out.lastText = collector.records().back().text;
        out.status = statusOf(image);
        if (out.status == PRR_LOAD_FAILED) {
            out.failLine = image->failLine;
            out.failText = std::string(image->failText, strnlen(image->failText, sizeof image->failText));
        }
        if (out.status == PRR_LOAD_COMPLETE) {
            out.rangeStart = image->rangeStart;
            out.rangeEnd = image->rangeEnd;
            out.imageStart = image->imageStart;
            out.imageLength = image->imageLength;
            out.checksum = image->imageChecksum;
            const uint8_t* bytes = torv::hexGetImage(image);
            if (bytes != nullptr)
                out.image.assign(bytes, bytes + PRR_IMAGE_SIZE);
        }
    }
    PRRHexClose(image);
    return out;
}

} // namespace loadtest
