#include "control/files/load_reader.h"

#include "control/files/load_progress.h"
#include "control/files/load_records.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <new>
#include <span>

namespace torv::loadfile {
namespace {

// Reader stages, in the order the file goes through them.
enum class Stage {
    Buffer,        // read the whole file into the file buffer
    AddressScan,   // announce the scan
    MakeTemporary, // allocate the image, all 0xFF
    MakeBinary,    // one record per pass, up to the end record
    Finish,        // range, length and checksum
    Done,          // converted or failed: only a close request is awaited
};

constexpr char kErrorText[] = "Error read HEX file.";

// The sum of the bytes, in blocks of a fixed length that the compiler can
// vectorise (a 2 MiB image is summed in a fraction of a millisecond).
uint32_t byteSum(std::span<const uint8_t> bytes)
{
    constexpr size_t kBlock = 4096;
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + kBlock <= bytes.size(); i += kBlock) {
        uint32_t block = 0;
        for (size_t j = 0; j < kBlock; ++j)
            block += bytes[i + j];
        sum += block;
    }
    for (; i < bytes.size(); ++i)
        sum += bytes[i];
    return sum;
}

class Reader {
public:
    explicit Reader(LoadHandle& handle) : handle_(handle), record_(handle.record) {}

    void run()
    {
        while (stage_ != Stage::Done) {
            if (quitRequested())
                return;
            step();
        }
        waitForQuit();
    }

private:
    void step()
    {
        switch (stage_) {
        case Stage::Buffer:
            stepBuffer();
            break;
        case Stage::AddressScan:
            stepAddressScan();
            break;
        case Stage::MakeTemporary:
            stepMakeTemporary();
            break;
        case Stage::MakeBinary:
            stepMakeBinary();
            break;
        case Stage::Finish:
            stepFinish();
            break;
        case Stage::Done:
            break;
        }
    }

    void stepBuffer()
    {
        if (!readWholeFile()) {
            fail(PRR_ERR_FILE_TYPE);
            return;
        }
        writeLoadRecord(handle_, 1, PRR_OK, 80, 100, "buffering...OK");
        stage_ = Stage::AddressScan;
    }

    void stepAddressScan()
    {
        writeLoadRecord(handle_, 2, PRR_OK, 83, 100, "address scan...");
        stage_ = Stage::MakeTemporary;
    }

    void stepMakeTemporary()
    {
        try {
            handle_.image = std::make_unique_for_overwrite<uint8_t[]>(kImageBufferSize);
        } catch (const std::bad_alloc&) {
            fail(PRR_ERR_FILE_TYPE);
            return;
        }
        std::fill_n(handle_.image.get(), kImageBufferSize, uint8_t{0xFF});
        record_.imageData = handle_.image.get();
        text_ = std::span<const char>(handle_.fileBuffer.get(), record_.fileSize);
        scan_ = RecordScan{};
        writeLoadRecord(handle_, 3, PRR_OK, 86, 100, "make temporary...");
        stage_ = Stage::MakeBinary;
    }

    void stepMakeBinary()
    {
        switch (readRecord(text_, std::span<uint8_t>(handle_.image.get(), kImageSize), scan_)) {
        case RecordOutcome::Next:
            return;
        case RecordOutcome::Damaged:
            fail(PRR_ERR_PARAMETER);
            return;
        case RecordOutcome::End:
            break;
        }
        writeLoadRecord(handle_, 4, PRR_OK, 90, 100, "make binary...");
        stage_ = Stage::Finish;
    }

    void stepFinish()
    {
        if (!scan_.hasData) { // an end record with no data before it
            fail(PRR_ERR_PARAMETER);
            return;
        }
        record_.rangeStart = scan_.lowest;
        record_.rangeEnd = scan_.highest;
        record_.imageStart = scan_.lowest & ~uint32_t{0xF};
        record_.imageLength = ((record_.rangeEnd - record_.imageStart + 0x100) >> 8) << 8;
        const uint32_t sum =
            byteSum({handle_.image.get() + record_.rangeStart, record_.rangeEnd - record_.rangeStart + 1});
        record_.imageChecksum = static_cast<uint16_t>(0u - sum);
        setStatus(PRR_LOAD_COMPLETE);
        writeLoadRecord(handle_, 5, PRR_OK, 100, 100, "Success read HEX file.");
        stage_ = Stage::Done;
    }

    void fail(int code)
    {
        setStatus(PRR_LOAD_FAILED);
        writeLoadRecord(handle_, 5, code, 0, 0, kErrorText);
        stage_ = Stage::Done;
    }

    void setStatus(int32_t status)
    {
        std::atomic_ref<int32_t>(record_.status).store(status, std::memory_order_release);
    }

    // Reads fileSize bytes; false when the file cannot be opened, is no longer
    // a regular file, or gives fewer bytes.
    bool readWholeFile()
    {
        const int fd = ::open(handle_.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return false;
        struct stat info = {};
        bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
        size_t done = 0;
        const size_t size = record_.fileSize;
        char* buffer = handle_.fileBuffer.get();
        // One read takes the whole file; more are needed only when the kernel
        // hands out a very large file in parts.
        while (ok && done < size) {
            const ssize_t got = ::read(fd, buffer + done, size - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                ok = false;
            else
                done += static_cast<size_t>(got);
        }
        ::close(fd);
        return ok && done == size;
    }

    // The close request, looked for between two steps. The queue's lock is
    // taken only when something was posted since the last look.
    bool quitRequested()
    {
        const uint32_t posts = handle_.posts.load(std::memory_order_acquire);
        if (posts == checkedPosts_)
            return false;
        auto message = handle_.queue.peek(PRR_MSG_FIRST, PRR_MSG_RESET);
        if (!message) {
            checkedPosts_ = posts;
            return false;
        }
        return message->code == PRR_MSG_QUIT;
    }

    void waitForQuit()
    {
        while (auto message = handle_.queue.get(PRR_MSG_FIRST, PRR_MSG_LAST)) {
            if (message->code == PRR_MSG_QUIT)
                return;
        }
    }

    LoadHandle& handle_;
    LoadImage& record_;
    Stage stage_ = Stage::Buffer;
    std::span<const char> text_;
    RecordScan scan_;
    uint32_t checkedPosts_ = 0;
};

} // namespace

void runReader(std::shared_ptr<LoadHandle> handle)
{
    Reader(*handle).run();
    handle->markEnded();
}

} // namespace torv::loadfile
