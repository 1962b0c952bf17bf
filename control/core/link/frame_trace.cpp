/*
 * Turns link traffic into tab-separated hex-dump lines and writes them to its own duplicate of a
 * descriptor. The constructor duplicates the descriptor and cleans the label, and fromEnvironment
 * first parses the descriptor number from the environment. write cuts a transfer into chunks of up
 * to 256 bytes and formats each as one line of time, label, direction and hex. writeLine pushes
 * each line out and closes the descriptor on failure, so every later write does nothing. Moves
 * hand the descriptor over and leave the source at -1, so only one object ever closes it.
 */
#include "control/core/link/frame_trace.h"

#include "platform/time_stamp.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <utility>

namespace torv {
namespace {

// A 600-byte transfer gives three lines of 256, 256 and 88 bytes.
constexpr size_t kBytesPerLine = 256;

// The label with the separators of the line format replaced.
std::string cleanLabel(std::string_view label)
{
    std::string text(label);
    // Tabs, newlines and carriage returns become '?', so "a\tb" turns into "a?b" and the label can
    // never add a field or split a line.
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, '?');
    return text;
}

} // namespace

FrameTrace::FrameTrace(int fd, std::string_view label) : label_(cleanLabel(label))
{
    if (fd >= 0) {
        // This takes the lowest free descriptor at or above 3, never a standard stream, and sets
        // close-on-exec. If fd is not open, fcntl returns -1 and the trace stays off.
        fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    }
}

FrameTrace::~FrameTrace()
{
    close();
}

// socket_ moves along with the descriptor, so a target already found not to be a socket is not
// tried with send() again.
FrameTrace::FrameTrace(FrameTrace&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), label_(std::move(other.label_)), socket_(other.socket_)
{}

FrameTrace& FrameTrace::operator=(FrameTrace&& other) noexcept
{
    if (this != &other) {
        // The old descriptor is closed first; overwriting fd_ without this would leak it.
        close();
        fd_ = std::exchange(other.fd_, -1);
        label_ = std::move(other.label_);
        socket_ = other.socket_;
    }
    return *this;
}

void FrameTrace::close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

FrameTrace FrameTrace::fromEnvironment(std::string_view label)
{
    const char* value = std::getenv(kTraceFdVariable);
    if (value == nullptr) {
        return {};
    }
    std::string_view text(value);
    int fd = -1;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), fd);
    // from_chars skips no blanks and accepts no trailing text, so "", " 5" and "5x" are all
    // refused, and "-1" parses but fails the sign check.
    if (ec != std::errc() || end != text.data() + text.size() || fd < 0) {
        return {};
    }
    return FrameTrace(fd, label);
}

void FrameTrace::write(std::string_view direction, std::span<const uint8_t> bytes)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    // The fd_ test ends the loop as soon as writeLine has closed the trace. An empty span writes
    // no line.
    for (size_t start = 0; fd_ >= 0 && start < bytes.size(); start += kBytesPerLine) {
        std::span<const uint8_t> part = bytes.subspan(start, std::min(kBytesPerLine, bytes.size() - start));
        std::string line = platform::isoTimeNow();
        line += '\t';
        line += label_;
        line += '\t';
        line += direction;
        line += '\t';
        for (size_t i = 0; i < part.size(); ++i) {
            if (i > 0) {
                line += ' ';
            }
            // The high nibble is written before the low one, so byte 0x3A becomes "3A".
            line += kHex[part[i] >> 4];
            line += kHex[part[i] & 0xF];
        }
        line += '\n';
        writeLine(line);
    }
}

// A socket is written without SIGPIPE; anything else (a pipe, a file, a
// terminal) with write(), once the first send() has found it is no socket. A
// trace that cannot be written is turned off.
void FrameTrace::writeLine(const std::string& line)
{
    size_t done = 0;
    while (done < line.size()) {
        // After ENOTSOCK the loop retries the same unsent part with write(). MSG_NOSIGNAL turns a
        // vanished peer into an EPIPE failure, which closes the trace, instead of a signal.
        ssize_t n = socket_ ? ::send(fd_, line.data() + done, line.size() - done, MSG_NOSIGNAL)
                            : ::write(fd_, line.data() + done, line.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == ENOTSOCK && socket_) {
            socket_ = false;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            close();
            return;
        }
    }
}

} // namespace torv
