#include "control/files/text_fetch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace torv::loadfile {
namespace {

// The first part is small, so that the conversion can start soon; the rest
// comes in parts large enough that the calls cost nothing next to the copying,
// and small enough that a stop request is seen within a fraction of a
// millisecond.
constexpr size_t kFirstPart = size_t{64} << 10;
constexpr size_t kPart = size_t{256} << 10;

} // namespace

struct TextFetch::Shared {
    Shared(std::string filePath, std::span<char> fileBuffer, std::shared_ptr<const void> bufferOwner)
        : path(std::move(filePath)), buffer(fileBuffer), owner(std::move(bufferOwner))
    {}

    void publish(size_t available, Outcome outcome)
    {
        {
            std::lock_guard lock(mutex);
            progress = Progress{available, outcome};
        }
        changed.notify_all();
    }

    // Reads the buffer full, part by part, announcing each part but the last
    // (which comes with the outcome); false when the file gives fewer bytes
    // or fails, or a stop was asked for.
    bool readAll(int fd, size_t& done)
    {
        while (done < buffer.size()) {
            if (stop.load(std::memory_order_relaxed)) {
                return false;
            }
            const size_t part = std::min(buffer.size() - done, done == 0 ? kFirstPart : kPart);
            const ssize_t got = ::read(fd, buffer.data() + done, part);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                return false;
            }
            done += static_cast<size_t>(got);
            if (done < buffer.size()) {
                publish(done, Outcome::Reading);
            }
        }
        return true;
    }

    // Opened without blocking, so that a file replaced by a FIFO is refused
    // instead of waited on.
    void run()
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            publish(0, Outcome::Failed);
            return;
        }
        struct stat info = {};
        size_t done = 0;
        const bool whole = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && readAll(fd, done);
        ::close(fd);
        publish(done, whole ? Outcome::Whole : Outcome::Failed);
    }

    const std::string path;
    const std::span<char> buffer;
    const std::shared_ptr<const void> owner;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable changed;
    Progress progress;
};

TextFetch::TextFetch(std::string path, std::span<char> buffer, std::shared_ptr<const void> owner)
    : shared_(std::make_shared<Shared>(std::move(path), buffer, std::move(owner)))
{
    std::thread([shared = shared_] { shared->run(); }).detach();
}

TextFetch::~TextFetch()
{
    shared_->stop.store(true, std::memory_order_relaxed);
}

TextFetch::Progress TextFetch::progress() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->progress;
}

void TextFetch::waitBeyond(size_t available, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait_for(lock, limit, [&] {
        return shared_->progress.available > available || shared_->progress.outcome != Outcome::Reading;
    });
}

} // namespace torv::loadfile
