// The target's flash: bytes that read 0xFF when erased, a write that can only
// clear bits, and the block layout.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace torv::sim {

struct AddressRange {
    uint32_t start = 0;
    uint32_t end = 0; // inclusive
    [[nodiscard]] bool overlaps(const AddressRange& other) const
    {
        return start <= other.end && other.start <= end;
    }
};

class FlashMemory {
public:
    // Sizes the flash to endAddress + 1 bytes (new bytes blank, old kept).
    void configure(uint32_t endAddress, std::vector<uint32_t> blockEnds);

    [[nodiscard]] const std::vector<uint8_t>& bytes() const { return bytes_; }
    [[nodiscard]] uint32_t endAddress() const { return static_cast<uint32_t>(bytes_.size() - 1); }

    // Block `number`: from the previous block's end + 1 to its own end.
    [[nodiscard]] std::optional<AddressRange> block(unsigned number) const;
    [[nodiscard]] size_t blockCount() const { return blockEnds_.size(); }
    // True when start <= end and the range lies inside the flash.
    [[nodiscard]] bool holds(const AddressRange& range) const;

    [[nodiscard]] bool blank(const AddressRange& range) const;
    void erase(const AddressRange& range);
    void eraseAll();
    // ANDs `data` into the flash at `address`, as a flash write does. False
    // when a bit would have to go from 0 to 1 (the cell then reads back wrong).
    bool program(uint32_t address, std::span<const uint8_t> data);
    [[nodiscard]] bool matches(uint32_t address, std::span<const uint8_t> data) const;
    // 0 minus the 16-bit sum of the bytes of the range.
    [[nodiscard]] uint16_t checksum(const AddressRange& range) const;
    // Sets bytes as they are (loading, tests); bytes past the end are dropped.
    void set(uint32_t address, std::span<const uint8_t> data);

private:
    std::vector<uint8_t> bytes_ = std::vector<uint8_t>(1, 0xFF);
    std::vector<uint32_t> blockEnds_;
};

} // namespace torv::sim
