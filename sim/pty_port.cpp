/*
 * Opens a pseudo-terminal pair for the simulated device and publishes its slave side as a symbolic
 * link for the host. The master carries the device's non-blocking reads and writes. The slave
 * stays open for the port's whole life and is set to raw 9600 bit/s. hostSpeed reads the speed the
 * host sets on it through the master. close removes the link, but only while it still points at
 * this terminal, then closes both sides.
 */
#include "sim/pty_port.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace torv::sim {

namespace {

bool fail(std::string* error, const std::string& what)
{
    // errno is read here, before the close() that follows each failure, since close could change
    // it.
    if (error) {
        *error = what + ": " + std::strerror(errno);
    }
    return false;
}

} // namespace

PtyPort::~PtyPort()
{
    close();
}

bool PtyPort::open(const std::string& linkPath, std::string* error)
{
    // O_NONBLOCK makes read and write return at once, which read() and write() below turn into 0
    // when nothing can move.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0) {
        return fail(error, "posix_openpt");
    }
    if (grantpt(master_) != 0 || unlockpt(master_) != 0) {
        fail(error, "grantpt/unlockpt");
        close();
        return false;
    }
    char name[256];
    if (ptsname_r(master_, name, sizeof name) != 0) {
        fail(error, "ptsname");
        close();
        return false;
    }
    slavePath_ = name;
    // Held open for the simulator's whole life: the master then never sees a
    // hang-up while the host closes and reopens the port.
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        fail(error, "open " + slavePath_);
        close();
        return false;
    }
    // The tcgetattr result is not checked; cfmakeraw then sets every field that raw mode needs, so
    // bytes pass through unchanged.
    termios tio{};
    tcgetattr(slave_, &tio);
    cfmakeraw(&tio);
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    if (tcsetattr(slave_, TCSANOW, &tio) != 0) {
        fail(error, "tcsetattr");
        close();
        return false;
    }

    std::error_code ec;
    std::filesystem::path link(linkPath);
    if (link.has_parent_path()) {
        // Errors from creating the directory or removing an old link are ignored; a real problem
        // then shows as the symlink failure below.
        std::filesystem::create_directories(link.parent_path(), ec);
    }
    std::filesystem::remove(link, ec); // a stale link of an earlier run
    if (symlink(slavePath_.c_str(), linkPath.c_str()) != 0) {
        fail(error, "symlink " + linkPath);
        close();
        return false;
    }
    linkPath_ = linkPath;
    return true;
}

void PtyPort::close()
{
    if (!linkPath_.empty()) {
        // Remove the link only while it still names this pseudo-terminal.
        char target[256];
        // readlink does not add a terminator, so its length n builds the string. A link that
        // another run has since repointed is left alone.
        ssize_t n = readlink(linkPath_.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == slavePath_) {
            unlink(linkPath_.c_str());
        }
        linkPath_.clear();
    }
    if (slave_ >= 0) {
        ::close(slave_);
    }
    if (master_ >= 0) {
        ::close(master_);
    }
    // Both descriptors are reset, so a second close (the destructor after an explicit close) does
    // nothing.
    slave_ = master_ = -1;
}

uint32_t PtyPort::hostSpeed() const
{
    termios tio{};
    if (tcgetattr(master_, &tio) != 0) { // a pty master reports the slave's settings
        return 0;
    }
    // Speeds outside this list report 0, which byteTime times as 9600.
    switch (cfgetospeed(&tio)) {
    case B1200:
        return 1200;
    case B2400:
        return 2400;
    case B4800:
        return 4800;
    case B9600:
        return 9600;
    case B19200:
        return 19200;
    case B38400:
        return 38400;
    case B57600:
        return 57600;
    case B115200:
        return 115200;
    case B230400:
        return 230400;
    default:
        return 0;
    }
}

void PtyPort::clearExclusive() const
{
    int exclusive = 0;
    // The flag is cleared only when it is set, which avoids an ioctl on every idle wake-up.
    if (ioctl(slave_, TIOCGEXCL, &exclusive) == 0 && exclusive) {
        ioctl(slave_, TIOCNXCL);
    }
}

long PtyPort::read(std::span<uint8_t> buffer) const
{
    ssize_t n = ::read(master_, buffer.data(), buffer.size());
    if (n >= 0) {
        return n;
    }
    // EAGAIN (nothing to read), EINTR and EIO count as no bytes rather than an error, so only
    // other failures end the serving loop.
    return errno == EAGAIN || errno == EINTR || errno == EIO ? 0 : -1;
}

long PtyPort::write(std::span<const uint8_t> bytes) const
{
    ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n >= 0) {
        return n;
    }
    // Unlike read, EIO here is an error, and the caller then drops the answer.
    return errno == EAGAIN || errno == EINTR ? 0 : -1;
}

} // namespace torv::sim
