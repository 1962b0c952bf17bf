// Fuzzes the load-file reader through its exports: any bytes as a load file
// must either be refused at open or end in a complete or failed image whose
// range, length and checksum keep their rules and stay inside the image.
#include "control/files/load_image_access.h"
#include "control/torvctl.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// One temporary file per process, rewritten for every input.
class InputFile {
public:
    InputFile()
    {
        const char* dir = std::getenv("TMPDIR");
        path_ = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/torv-load-fuzz-XXXXXX";
        const int fd = ::mkstemp(path_.data());
        if (fd < 0)
            std::abort();
        ::close(fd);
    }
    ~InputFile() { ::unlink(path_.c_str()); }

    const char* write(const uint8_t* data, size_t size)
    {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0)
            std::abort();
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd, data + done, size - done);
            if (n <= 0)
                std::abort();
            done += static_cast<size_t>(n);
        }
        ::close(fd);
        return path_.c_str();
    }

private:
    std::string path_;
};

void check(bool condition)
{
    if (!condition)
        std::abort();
}

int32_t statusOf(LoadImage* image)
{
    return std::atomic_ref<int32_t>(image->status).load(std::memory_order_acquire);
}

void checkComplete(LoadImage* image)
{
    const uint32_t start = image->rangeStart, end = image->rangeEnd;
    check(start <= end && end < PRR_IMAGE_SIZE);
    check(image->imageStart == (start & ~0xFu));
    check(image->imageLength % 0x100 == 0 && image->imageLength > 0);
    check(image->imageStart + image->imageLength > end);
    check(image->imageStart + image->imageLength <= end + 0x100);

    uint32_t gotStart = 0, gotLength = 0;
    check(torv::hexGetRange(image, gotStart, gotLength) == 0);
    check(gotStart == image->imageStart && gotLength == image->imageLength);
    const uint8_t* bytes = torv::hexGetImage(image);
    check(bytes != nullptr && bytes == image->imageData);

    uint32_t sum = 0;
    for (uint32_t a = start; a <= end; ++a)
        sum += bytes[a];
    check(image->imageChecksum == static_cast<uint16_t>(0u - sum));
    // A sequence may fetch every byte from imageStart for imageLength bytes;
    // those outside the range were never written.
    for (uint32_t a = image->imageStart; a < image->imageStart + image->imageLength; ++a)
        check((a >= start && a <= end) || bytes[a] == 0xFF);
}

void checkFailed(LoadImage* image)
{
    uint32_t start = 1, length = 2;
    check(torv::hexGetRange(image, start, length) == 1 && start == 1 && length == 2);
    check(torv::hexGetImage(image) == nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static InputFile input;
    const char* path = input.write(data, size);
    LoadImage* image = PRRHexOpen(path, nullptr, PRR_NOTIFY_LOAD, nullptr);
    const bool loadFile = size > 0 && (data[0] == 'S' || data[0] == ':');
    check((image != nullptr) == loadFile);
    if (image == nullptr)
        return 0;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (statusOf(image) == PRR_LOAD_READING) {
        check(std::chrono::steady_clock::now() < deadline);
        std::this_thread::yield();
    }
    switch (statusOf(image)) {
    case PRR_LOAD_COMPLETE:
        checkComplete(image);
        break;
    case PRR_LOAD_FAILED:
        checkFailed(image);
        break;
    default:
        check(false);
    }
    PRRHexClose(image);
    return 0;
}
