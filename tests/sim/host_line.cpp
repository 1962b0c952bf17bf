/*
 * Plays the host's side of the simulator's serial line in tests: it builds command, data and
 * status frames, writes them to a terminal device and reads the replies. A command frame is 0x01,
 * a length counting the code and data, the code, the data, a checksum and 0x03; data frames start
 * with 0x02 and end with 0x03 or, for a block that is not last, 0x17. HostLine opens the device
 * raw at 9600; read polls until it has the asked count or its time runs out. connect runs the
 * wake-up handshake, and command waits until the simulator has logged each command it sends.
 */
#include "host_line.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace torv::simtest {

namespace {

// The result is the negated sum mod 256, so the covered bytes plus the checksum add up to zero:
// for 01 00 the sum is 1 and the checksum 0xFF.
uint8_t checksum(std::span<const uint8_t> bytes)
{
    unsigned sum = 0;
    for (uint8_t b : bytes) {
        sum += b;
    }
    return static_cast<uint8_t>(-sum);
}

} // namespace

std::vector<uint8_t> commandFrame(uint8_t code, std::vector<uint8_t> data)
{
    // commandFrame(0x00) yields 01 01 00 FF 03.
    std::vector<uint8_t> frame{0x01, static_cast<uint8_t>(data.size() + 1), code};
    for (uint8_t b : data) {
        frame.push_back(b);
    }
    // The checksum covers the length, code and data but not the leading 0x01.
    frame.push_back(checksum(std::span(frame).subspan(1)));
    frame.push_back(0x03);
    return frame;
}

std::vector<uint8_t> dataFrame(std::span<const uint8_t> data, bool last)
{
    // Only the low eight bits of the size are kept, so 256 data bytes give a length of 0.
    std::vector<uint8_t> frame{0x02, static_cast<uint8_t>(data.size() & 0xFF)};
    for (uint8_t b : data) {
        frame.push_back(b);
    }
    frame.push_back(checksum(std::span(frame).subspan(1)));
    frame.push_back(last ? 0x03 : 0x17);
    return frame;
}

std::vector<uint8_t> status1(uint8_t st1)
{
    // status1(0x06) is 02 01 06 F9 03, since -(1 + 6) mod 256 is 0xF9.
    return {0x02, 0x01, st1, static_cast<uint8_t>(-(1 + st1)), 0x03};
}

std::vector<uint8_t> status2(uint8_t st1, uint8_t st2)
{
    return {0x02, 0x02, st1, st2, static_cast<uint8_t>(-(2 + st1 + st2)), 0x03};
}

std::vector<uint8_t> address6(uint32_t start, uint32_t end)
{
    // Each address becomes three bytes, high first; bits above 24 are dropped.
    return {static_cast<uint8_t>(start >> 16), static_cast<uint8_t>(start >> 8), static_cast<uint8_t>(start),
            static_cast<uint8_t>(end >> 16),   static_cast<uint8_t>(end >> 8),   static_cast<uint8_t>(end)};
}

HostLine::HostLine(const std::string& path)
{
    // O_NOCTTY keeps the device from becoming the controlling terminal of the test process.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ >= 0) {
        setSpeed(9600);
    }
}

HostLine::~HostLine()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void HostLine::setSpeed(uint32_t baud)
{
    termios tio{};
    tcgetattr(fd_, &tio);
    cfmakeraw(&tio);
    // Any speed other than 115200 is set as 9600.
    speed_t speed = baud == 115200 ? B115200 : B9600;
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    tcsetattr(fd_, TCSANOW, &tio);
}

void HostLine::send(std::span<const uint8_t> bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // Writes repeat until all bytes are out; an error or a zero-length write ends the loop
        // without a report.
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            return;
        }
        done += static_cast<size_t>(n);
    }
}

// The result may be shorter than count: the loop stops at the deadline, on a poll time-out or
// error, and at end of file or a read error.
std::vector<uint8_t> HostLine::read(size_t count, std::chrono::milliseconds timeout)
{
    std::vector<uint8_t> bytes;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (bytes.size() < count) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd pfd{fd_, POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        uint8_t buffer[512];
        // Each read asks for no more than is still wanted and at most 512 bytes, so nothing beyond
        // count is consumed.
        ssize_t n = ::read(fd_, buffer, std::min(sizeof buffer, count - bytes.size()));
        if (n <= 0) {
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

bool HostLine::silentFor(std::chrono::milliseconds quiet)
{
    // A byte that does arrive within the quiet time is consumed and lost to later reads.
    return read(1, quiet).empty();
}

bool HostLine::connect(const torv::sim::Simulator& sim, bool switchSpeed)
{
    // Two zero bytes and command 0x00 must be answered with status 0x06 before the speed command.
    send({0x00});
    send({0x00});
    send(commandFrame(0x00));
    if (read(5) != status1(0x06)) {
        return false;
    }
    command(sim, 0x90, {0x01, 0x00, 0x00, 0x05}); // 10 MHz
    // The speed changes only after the simulator has taken command 0x90, and the reply to it is
    // read at the new speed.
    if (switchSpeed) {
        setSpeed(115200);
    }
    return read(5) == status1(0x06);
}

void HostLine::command(const torv::sim::Simulator& sim, uint8_t code, std::vector<uint8_t> data)
{
    // The log length is taken before sending, so the wait is for exactly one more command; a
    // missed wait adds a failure but the test goes on.
    size_t before = sim.commands().size();
    send(commandFrame(code, std::move(data)));
    if (!sim.waitCommands(before + 1, 5s)) {
        ADD_FAILURE() << "the simulator did not take command " << static_cast<unsigned>(code);
    }
}

} // namespace torv::simtest
