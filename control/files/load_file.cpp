// The load-file exports: open a load file and start its reader thread, fetch
// its progress records, close it.
#include "control/files/load_handle.h"
#include "control/files/load_progress.h"
#include "control/files/load_reader.h"
#include "control/files/load_records.h"
#include "control/torvctl.h"

#include "platform/process_locks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <system_error>

namespace torv::loadfile {
namespace {

constexpr std::chrono::milliseconds kCloseWait{3000};
// The largest load file taken: a HEX or S-record text of a 64 MiB image is
// well under it; a file larger than this is no load file for these devices.
constexpr uint64_t kMaxLoadFileBytes = uint64_t{256} << 20;

// What the open needs to know about the file before the reader starts.
struct FileFacts {
    uint32_t size = 0;
    std::tm modified{}; // last write, local time
    char firstByte = 0;
};

// A regular file of at least one byte and at most kMaxLoadFileBytes. Opened
// without blocking, so that a FIFO is refused instead of waited on.
std::optional<FileFacts> inspectFile(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<FileFacts> facts;
    struct stat info = {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
        static_cast<uint64_t>(info.st_size) <= kMaxLoadFileBytes) {
        FileFacts f;
        f.size = static_cast<uint32_t>(info.st_size);
        const time_t modified = info.st_mtim.tv_sec;
        if (::localtime_r(&modified, &f.modified) != nullptr && ::pread(fd, &f.firstByte, 1, 0) == 1) {
            facts = f;
        }
    }
    ::close(fd);
    return facts;
}

// Copies text into a fixed field, cut to fit, always terminated.
template <size_t N> void copyText(char (&field)[N], const char* text)
{
    std::strncpy(field, text, N - 1);
    field[N - 1] = '\0';
}

LoadImage* openLoadImage(const char* path, PRRNotifyTarget* notifyWindow, uint32_t notifyMessage,
                         const char* secondPath)
{
    if (path == nullptr) {
        return nullptr;
    }
    const std::optional<FileFacts> facts = inspectFile(path);
    if (!facts || (facts->firstByte != 'S' && facts->firstByte != ':')) {
        return nullptr;
    }

    auto handle = std::make_shared<LoadHandle>();
    LoadImage& image = handle->record;
    handle->path = path;
    copyText(image.path, path);
    if (secondPath != nullptr) {
        copyText(image.secondPath, secondPath);
    }
    image.fileSize = facts->size;
    stampFileTime(image, facts->modified);
    handle->fileBuffer = std::make_shared<PageBuffer>(facts->size);
    if (handle->fileBuffer->data() == nullptr) {
        return nullptr;
    }
    image.fileBuffer = reinterpret_cast<char*>(handle->fileBuffer->data());
    // The image is mapped here, before the fetch starts (a mapping changed
    // while the fetch faults in the buffer's pages would wait for those
    // faults); the reader fills it, and reports it when it could not be had.
    handle->image = PageBuffer(kImageBufferSize);
    // The fetch is started from here, before the reader: this thread is
    // still running, so the fetch is given another processor, and the reader
    // one of its own as this thread goes to wait.
    try {
        handle->fetch.emplace(handle->path, std::span<char>(image.fileBuffer, image.fileSize),
                              handle->fileBuffer);
    } catch (const std::system_error&) {
        return nullptr;
    }
    image.notifyWindow = notifyWindow;
    image.notifyMessage = notifyMessage;
    image.readerThread = handle.get();
    image.lock = &platform::loadImageLock();

    registerHandle(handle);
    try {
        handle->reader = std::thread(runReader, handle);
    } catch (...) {
        unregisterHandle(&image);
        return nullptr;
    }
    return &image;
}

void closeLoadImage(LoadImage* image)
{
    std::shared_ptr<LoadHandle> handle = unregisterHandle(image);
    if (!handle) {
        return; // not a live handle: already closed, or never ours
    }
    handle->closing.store(true, std::memory_order_release);
    handle->post(PRR_MSG_QUIT);
    // A reader that does not end in time (held by a notify target that does
    // not return) is left to finish on its own; it holds its own reference
    // to the handle and frees it when it ends. A read that hangs holds only
    // the fetch thread, which nobody waits for.
    if (handle->waitEnded(kCloseWait)) {
        handle->reader.join();
    } else {
        handle->reader.detach();
    }
}

} // namespace
} // namespace torv::loadfile

extern "C" {

TORV_API LoadImage* PRRHexOpen(const char* path, PRRNotifyTarget* notifyWindow, uint32_t notifyMessage,
                               const char* secondPath)
{
    try {
        return torv::loadfile::openLoadImage(path, notifyWindow, notifyMessage, secondPath);
    } catch (...) {
        return nullptr;
    }
}

TORV_API LoadProgressRecord* PRRHexGetProg(LoadImage* image)
{
    // Only a live handle has a ring; a closed one gives null rather than freed memory.
    if (image == nullptr || !torv::loadfile::findHandle(image)) {
        return nullptr;
    }
    return torv::loadfile::nextLoadRecord(*image);
}

TORV_API void PRRHexClose(LoadImage* image)
{
    if (image == nullptr) {
        return;
    }
    try {
        torv::loadfile::closeLoadImage(image);
    } catch (...) {
        // Nothing may cross the C boundary; a failed join leaves the thread running.
    }
}

} // extern "C"
