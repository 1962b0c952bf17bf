// Anonymous memory for the file buffer and the image, mapped in one piece and
// aligned so that the kernel can back it with huge pages: a 2 MiB image then
// costs one or two page faults instead of over five hundred. The memory reads
// as zero until written.
#pragma once

#include <cstddef>
#include <cstdint>

namespace torv::loadfile {

class PageBuffer {
public:
    PageBuffer() = default;
    // Maps `size` bytes; data() is null when the memory cannot be had.
    explicit PageBuffer(size_t size);
    ~PageBuffer();
    PageBuffer(PageBuffer&& other) noexcept;
    PageBuffer& operator=(PageBuffer&& other) noexcept;
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;

    [[nodiscard]] uint8_t* data() const { return data_; }
    [[nodiscard]] size_t size() const { return size_; }

private:
    void release();

    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t mapped_ = 0; // the length of the mapping, whole pages
};

} // namespace torv::loadfile
