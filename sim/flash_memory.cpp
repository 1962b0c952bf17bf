/*
 * Models the flash as a byte vector that reads 0xFF when erased, with writes that can only clear
 * bits, blocks taken from a list of end addresses, and a 16-bit checksum.
 */
#include "sim/flash_memory.h"

#include <algorithm>

namespace torv::sim {

void FlashMemory::configure(uint32_t endAddress, std::vector<uint32_t> blockEnds)
{
    // Growing fills new bytes with 0xFF and keeps the old ones; shrinking drops bytes past the new
    // end.
    bytes_.resize(static_cast<size_t>(endAddress) + 1, 0xFF);
    blockEnds_ = std::move(blockEnds);
}

std::optional<AddressRange> FlashMemory::block(unsigned number) const
{
    if (number >= blockEnds_.size()) {
        return std::nullopt;
    }
    // With ends {0x3FF, 0x7FF}, block 1 is 0x400..0x7FF. Ends that don't ascend or that run past
    // the flash fail holds and give nothing.
    AddressRange range{number == 0 ? 0 : blockEnds_[number - 1] + 1, blockEnds_[number]};
    if (!holds(range)) {
        return std::nullopt;
    }
    return range;
}

bool FlashMemory::holds(const AddressRange& range) const
{
    return range.start <= range.end && range.end < bytes_.size();
}

bool FlashMemory::blank(const AddressRange& range) const
{
    // Neither this nor erase checks bounds, so the range must already pass holds.
    return std::all_of(bytes_.begin() + range.start, bytes_.begin() + range.end + 1,
                       [](uint8_t b) { return b == 0xFF; });
}

void FlashMemory::erase(const AddressRange& range)
{
    std::fill(bytes_.begin() + range.start, bytes_.begin() + range.end + 1, 0xFF);
}

void FlashMemory::eraseAll()
{
    std::fill(bytes_.begin(), bytes_.end(), 0xFF);
}

bool FlashMemory::program(uint32_t address, std::span<const uint8_t> data)
{
    bool ok = true;
    for (size_t i = 0; i < data.size() && address + i < bytes_.size(); ++i) {
        uint8_t& cell = bytes_[address + i];
        // A cell of 0xF0 written with 0x0F ends as 0x00, so the result is false. Bytes past the
        // end are skipped and don't affect the result.
        if ((cell & data[i]) != data[i]) {
            ok = false;
        }
        cell &= data[i];
    }
    return ok;
}

bool FlashMemory::matches(uint32_t address, std::span<const uint8_t> data) const
{
    for (size_t i = 0; i < data.size(); ++i) {
        if (address + i >= bytes_.size() || bytes_[address + i] != data[i]) {
            return false;
        }
    }
    return true;
}

uint16_t FlashMemory::checksum(const AddressRange& range) const
{
    uint16_t sum = 0;
    for (uint32_t a = range.start; a <= range.end; ++a) {
        sum = static_cast<uint16_t>(sum + bytes_[a]);
    }
    // Bytes 0x01 and 0x02 sum to 3, which gives 0xFFFD; a zero sum wraps 0x10000 to 0.
    return static_cast<uint16_t>(0x10000 - sum);
}

void FlashMemory::set(uint32_t address, std::span<const uint8_t> data)
{
    for (size_t i = 0; i < data.size() && address + i < bytes_.size(); ++i) {
        bytes_[address + i] = data[i];
    }
}

} // namespace torv::sim
