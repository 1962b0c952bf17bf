#include "control/files/load_reader.h"

#include "control/files/load_decoder.h"
#include "control/files/load_progress.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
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

class Reader {
public:
    explicit Reader(LoadHandle& handle) : handle_(handle), record_(handle.record) {}

    void run()
    {
        while (stage_ != Stage::Done) {
            if (quitRequested()) {
                return;
            }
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
            fail(PRR_ERR_FILE_TYPE, 0, "the file could not be read whole");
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
        handle_.image = PageBuffer(kImageBufferSize);
        if (handle_.image.data() == nullptr) {
            fail(PRR_ERR_FILE_TYPE, 0, "no memory for the image");
            return;
        }
        const std::span<uint8_t> image(handle_.image.data(), kImageBufferSize);
        fillBlank(image);
        record_.imageData = handle_.image.data();
        decoder_.begin({record_.fileBuffer, record_.fileSize}, image);
        writeLoadRecord(handle_, 3, PRR_OK, 86, 100, "make temporary...");
        stage_ = Stage::MakeBinary;
    }

    void stepMakeBinary()
    {
        switch (decoder_.step()) {
        case RecordOutcome::Next:
            return;
        case RecordOutcome::Damaged:
            fail(PRR_ERR_PARAMETER, decoder_.failLine(), decoder_.failText());
            return;
        case RecordOutcome::End:
            break;
        }
        writeLoadRecord(handle_, 4, PRR_OK, 90, 100, "make binary...");
        stage_ = Stage::Finish;
    }

    void stepFinish()
    {
        DecodedRange range;
        if (!decoder_.finish(range)) {
            fail(PRR_ERR_PARAMETER, decoder_.failLine(), decoder_.failText());
            return;
        }
        record_.rangeStart = range.rangeStart;
        record_.rangeEnd = range.rangeEnd;
        record_.imageStart = range.imageStart;
        record_.imageLength = range.imageLength;
        record_.imageChecksum = range.imageChecksum;
        setStatus(PRR_LOAD_COMPLETE);
        writeLoadRecord(handle_, 5, PRR_OK, 100, 100, "Success read HEX file.");
        stage_ = Stage::Done;
    }

    // The failure record; the line and reason stay in the handle for the
    // front ends, written before the status that lets them look.
    void fail(int code, uint32_t line, const std::string& reason)
    {
        record_.failLine = line;
        const size_t length = std::min(reason.size(), sizeof record_.failText - 1);
        std::memcpy(record_.failText, reason.data(), length);
        record_.failText[length] = '\0';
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
        if (fd < 0) {
            return false;
        }
        struct stat info = {};
        bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
        size_t done = 0;
        const size_t size = record_.fileSize;
        char* buffer = record_.fileBuffer;
        // One read takes the whole file; more are needed only when the kernel
        // hands out a very large file in parts.
        while (ok && done < size) {
            const ssize_t got = ::read(fd, buffer + done, size - done);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                ok = false;
            } else {
                done += static_cast<size_t>(got);
            }
        }
        ::close(fd);
        return ok && done == size;
    }

    // The close request, looked for between two steps. The queue's lock is
    // taken only when something was posted since the last look.
    bool quitRequested()
    {
        const uint32_t posts = handle_.posts.load(std::memory_order_acquire);
        if (posts == checkedPosts_) {
            return false;
        }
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
            if (message->code == PRR_MSG_QUIT) {
                return;
            }
        }
    }

    LoadHandle& handle_;
    LoadImage& record_;
    Stage stage_ = Stage::Buffer;
    LoadDecoder decoder_;
    uint32_t checkedPosts_ = 0;
};

} // namespace

void runReader(std::shared_ptr<LoadHandle> handle)
{
    Reader(*handle).run();
    handle->markEnded();
}

} // namespace torv::loadfile
