// Serial link on a termios port: exclusive open, raw 8N1 line settings,
// whole-count reads and writes with deadlines, input purge and the RTS line.
// The descriptor stays non-blocking; every wait sleeps in poll().
#include "control/core/link/serial_link.h"

#include "control/torvctl.h"
#include "platform/port_map.h"
#include "platform/wake_signal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <string>

namespace torv {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kPerByteMs = 300;     // read time-out per byte asked for
constexpr uint32_t kWriteBaseMs = 2000;  // a write may wait this long for room ...
constexpr uint32_t kWritePerByteMs = 10; // ... plus this much per byte
constexpr int kWakeSliceMs = 50;         // poll slice when the wake signal has no descriptor
constexpr int kFinishFrameMs = 500;      // a begun frame may take this long to finish after a wake

// Milliseconds left until `deadline`, rounded up, at least 0.
int msUntil(Clock::time_point deadline)
{
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

bool isModemLineRefusal(int error)
{
    return error == ENOTTY || error == EINVAL;
}

// Sets or clears the modem bits; a port without modem lines (a
// pseudo-terminal) refuses with ENOTTY or EINVAL, which counts as done.
int modemControl(int fd, unsigned long request, int bits)
{
    if (fd < 0) {
        return PRR_ERR_PORT_SETTING;
    }
    if (::ioctl(fd, request, &bits) == 0 || isModemLineRefusal(errno)) {
        return PRR_OK;
    }
    return PRR_ERR_PORT_SETTING;
}

speed_t speedCode(uint32_t baud)
{
    switch (baud) {
    case 9600:
        return B9600;
    case 115200:
        return B115200;
    default:
        return B0;
    }
}

} // namespace

SerialLink::SerialLink(intptr_t& portField, const platform::WakeSignal* wake)
    : portField_(portField), wake_(wake)
{
    portField_ = -1;
}

SerialLink::~SerialLink()
{
    close();
}

int SerialLink::open(uint16_t port)
{
    close();
    openErrno_ = 0;
    std::string path = platform::portDevicePath(port);
    if (path.empty()) {
        openErrno_ = ENOENT;
        return PRR_ERR_PORT_OPEN;
    }
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        openErrno_ = errno;
        return PRR_ERR_PORT_OPEN;
    }
    // Only a terminal is a serial port (a map entry may name anything).
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) {
        openErrno_ = errno;
        ::close(fd);
        return PRR_ERR_PORT_OPEN;
    }
    // The lock keeps out every other open of this device, root's included
    // (TIOCEXCL does not stop a privileged opener). Held by another: EBUSY.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        openErrno_ = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return PRR_ERR_PORT_OPEN;
    }
    if (::ioctl(fd, TIOCEXCL) != 0) {
        openErrno_ = errno;
        ::flock(fd, LOCK_UN);
        ::close(fd);
        return PRR_ERR_PORT_OPEN;
    }
    fd_ = fd;
    portField_ = fd;
    return PRR_OK;
}

void SerialLink::close()
{
    if (fd_ < 0) {
        return;
    }
    // Released before close, so that the port can be reopened at once even
    // while the other end stays open.
    ::ioctl(fd_, TIOCNXCL);
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
    portField_ = -1;
    baud_ = 0;
}

int SerialLink::setLine(uint32_t baud)
{
    speed_t speed = speedCode(baud);
    termios settings{};
    if (fd_ < 0 || speed == B0 || ::tcgetattr(fd_, &settings) != 0) {
        return PRR_ERR_PORT_SETTING;
    }
    ::cfmakeraw(&settings);
    settings.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    settings.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    // With the descriptor non-blocking, VMIN 1 makes an empty read EAGAIN, so
    // that a read of 0 bytes always means the peer hung up.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    if (::cfsetispeed(&settings, speed) != 0 || ::cfsetospeed(&settings, speed) != 0) {
        return PRR_ERR_PORT_SETTING;
    }
    if (::tcsetattr(fd_, TCSANOW, &settings) != 0) {
        return PRR_ERR_PORT_SETTING;
    }
    baud_ = baud;
    return PRR_OK;
}

int SerialLink::setReadTimeout(uint32_t constantMs)
{
    if (fd_ < 0) {
        return PRR_ERR_PORT_SETTING;
    }
    timeoutConstant_ = constantMs;
    return PRR_OK;
}

int SerialLink::write(std::span<const uint8_t> bytes)
{
    size_t done = 0;
    int result = writeSome(bytes, done);
    trace_.sent(bytes.first(done));
    return result;
}

int SerialLink::writeSome(std::span<const uint8_t> bytes, size_t& done)
{
    if (fd_ < 0) {
        return PRR_ERR_PORT_WRITE;
    }
    auto deadline = Clock::now() + std::chrono::milliseconds(kWriteBaseMs + kWritePerByteMs * bytes.size());
    bool woken = false;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            return PRR_ERR_PORT_WRITE;
        }
        if (!woken && wake_ != nullptr && wake_->raised()) {
            // Nothing sent yet: stop at once. A frame already begun is sent
            // whole (for a short while at most), so that the device is never
            // left waiting in the middle of a frame, taking the next run's
            // reset pulses and commands as the rest of this one.
            if (done == 0) {
                return PRR_ERR_PORT_WRITE;
            }
            woken = true;
            deadline = std::min(deadline, Clock::now() + std::chrono::milliseconds(kFinishFrameMs));
        }
        pollfd room{fd_, POLLOUT, 0};
        int left = msUntil(deadline);
        if (left == 0) {
            return PRR_ERR_PORT_WRITE;
        }
        if (::poll(&room, 1, std::min(left, kWakeSliceMs)) < 0 && errno != EINTR) {
            return PRR_ERR_PORT_WRITE;
        }
        if ((room.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (room.revents & POLLOUT) == 0) {
            return PRR_ERR_PORT_WRITE;
        }
    }
    return PRR_OK;
}

int SerialLink::read(std::span<uint8_t> buffer)
{
    size_t done = 0;
    int result = readSome(buffer, done);
    trace_.received(buffer.first(done));
    return result;
}

int SerialLink::readSome(std::span<uint8_t> buffer, size_t& done)
{
    if (fd_ < 0) {
        return PRR_ERR_PORT_READ;
    }
    auto budget = std::chrono::milliseconds(uint64_t{kPerByteMs} * buffer.size() + timeoutConstant_);
    auto deadline = Clock::now() + budget;
    int wakeFd = wake_ != nullptr ? wake_->fd() : -1;
    while (done < buffer.size()) {
        if (wake_ != nullptr && wake_->raised()) {
            return PRR_ERR_PORT_READ;
        }
        int left = msUntil(deadline);
        if (left == 0) {
            return PRR_ERR_READ_TIMEOUT;
        }
        if (wake_ != nullptr && wakeFd < 0) {
            left = std::min(left, kWakeSliceMs);
        }
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        int ready = ::poll(fds, wakeFd >= 0 ? 2 : 1, left);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return PRR_ERR_PORT_READ;
        }
        if (ready == 0) {
            continue; // the deadline check above decides
        }
        if (wakeFd >= 0 && (fds[1].revents & POLLIN) != 0) {
            return PRR_ERR_PORT_READ;
        }
        short events = fds[0].revents;
        if ((events & POLLIN) == 0) {
            if ((events & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
                return PRR_ERR_PORT_READ; // the peer has gone
            }
            continue;
        }
        ssize_t n = ::read(fd_, buffer.data() + done, buffer.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        // End of file is a hang-up; an error other than an interruption fails.
        bool hangUp = n == 0;
        if (hangUp || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
            return PRR_ERR_PORT_READ;
        }
    }
    return PRR_OK;
}

void SerialLink::purgeInput()
{
    if (fd_ >= 0) {
        ::tcflush(fd_, TCIFLUSH);
    }
}

void SerialLink::discardUntilQuiet(uint32_t quietMs, uint32_t limitMs)
{
    if (fd_ < 0) {
        return;
    }
    const auto limit = Clock::now() + std::chrono::milliseconds(limitMs);
    auto quietUntil = Clock::now() + std::chrono::milliseconds(quietMs);
    const int wakeFd = wake_ != nullptr ? wake_->fd() : -1;
    std::array<uint8_t, 256> dropped{};
    while (Clock::now() < std::min(limit, quietUntil)) {
        if (wake_ != nullptr && wake_->raised()) {
            return;
        }
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        int wait = std::min(msUntil(std::min(limit, quietUntil)), kWakeSliceMs);
        int ready = ::poll(fds, wakeFd >= 0 ? 2 : 1, wait);
        if (ready < 0 && errno != EINTR) {
            return;
        }
        if (ready <= 0 || (fds[0].revents & POLLIN) == 0) {
            if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
                return;
            }
            continue;
        }
        ssize_t n = ::read(fd_, dropped.data(), dropped.size());
        if (n > 0) {
            trace_.dropped(std::span(dropped).first(static_cast<size_t>(n)));
            quietUntil = Clock::now() + std::chrono::milliseconds(quietMs);
        }
    }
}

int SerialLink::raiseRts()
{
    return modemControl(fd_, TIOCMBIS, TIOCM_RTS);
}

int SerialLink::lowerRts()
{
    return modemControl(fd_, TIOCMBIC, TIOCM_RTS);
}

} // namespace torv
