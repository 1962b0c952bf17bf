#include "control/files/text_fetch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

TextFetch::TextFetch(std::string path, std::span<char> buffer)
    : path_(std::move(path)), buffer_(buffer), thread_([this](const std::stop_token& stop) { run(stop); })
{}

TextFetch::~TextFetch()
{
    thread_.request_stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

TextFetch::Progress TextFetch::progress() const
{
    std::lock_guard lock(mutex_);
    return progress_;
}

void TextFetch::waitBeyond(size_t available, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] {
        return progress_.available > available || progress_.outcome != Outcome::Reading;
    });
}

void TextFetch::publish(size_t available, Outcome outcome)
{
    {
        std::lock_guard lock(mutex_);
        progress_ = Progress{available, outcome};
    }
    changed_.notify_all();
}

// Opened without blocking, so that a file replaced by a FIFO is refused
// instead of waited on.
void TextFetch::run(const std::stop_token& stop)
{
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        publish(0, Outcome::Failed);
        return;
    }
    struct stat info = {};
    size_t done = 0;
    const bool whole = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && readAll(fd, stop, done);
    ::close(fd);
    publish(done, whole ? Outcome::Whole : Outcome::Failed);
}

// Reads the buffer full, part by part, announcing each part; false when the
// file gives fewer bytes or fails, or a stop was requested.
bool TextFetch::readAll(int fd, const std::stop_token& stop, size_t& done)
{
    while (done < buffer_.size()) {
        if (stop.stop_requested()) {
            return false;
        }
        const size_t part = std::min(buffer_.size() - done, done == 0 ? kFirstPart : kPart);
        const ssize_t got = ::read(fd, buffer_.data() + done, part);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        done += static_cast<size_t>(got);
        if (done < buffer_.size()) { // the last part is announced with the outcome
            publish(done, Outcome::Reading);
        }
    }
    return true;
}

} // namespace torv::loadfile
