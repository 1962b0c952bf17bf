#include "control/files/page_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <utility>

namespace torv::loadfile {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kSmallPage = 4096;

size_t roundUp(size_t value, size_t unit)
{
    return (value + unit - 1) / unit * unit;
}

} // namespace

PageBuffer::PageBuffer(size_t size)
{
    if (size == 0) {
        return;
    }
    if (size < kHugePage / 2) { // small: whole small pages, no alignment
        void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped != MAP_FAILED) {
            data_ = static_cast<uint8_t*>(mapped);
            size_ = size;
            mapped_ = size;
        }
        return;
    }
    // Map one huge page more than needed, keep the aligned part and give the
    // rest back. A last huge page that would stay mostly unused (the image's
    // 256 bytes past 2 MiB) is left to small pages.
    const size_t pages = roundUp(size, kSmallPage);
    const size_t hugeLength =
        pages % kHugePage < kHugePage / 2 ? pages / kHugePage * kHugePage : roundUp(pages, kHugePage);
    const size_t length = std::max(pages, hugeLength);
    const size_t reserve = length + kHugePage;
    void* mapped = ::mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        return;
    }
    const auto start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = roundUp(start, kHugePage);
    if (aligned > start) {
        ::munmap(mapped, aligned - start);
    }
    const uintptr_t end = start + reserve;
    if (end > aligned + length) {
        ::munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
    }
    data_ = reinterpret_cast<uint8_t*>(aligned);
    size_ = size;
    mapped_ = length;
    // Only advice: without huge pages the buffer works the same, only slower.
    (void)::madvise(data_, hugeLength, MADV_HUGEPAGE);
}

PageBuffer::~PageBuffer()
{
    release();
}

PageBuffer::PageBuffer(PageBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0))
{}

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept
{
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, 0);
    }
    return *this;
}

void PageBuffer::release()
{
    if (data_ != nullptr) {
        ::munmap(data_, mapped_);
    }
    data_ = nullptr;
    size_ = 0;
    mapped_ = 0;
}

} // namespace torv::loadfile
