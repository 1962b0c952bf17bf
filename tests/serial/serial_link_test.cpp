// The serial link over a real pseudo-terminal.
#include "control/core/link/serial_link.h"
#include "control/torvctl.h"
#include "platform/wake_signal.h"
#include "tests/serial/port_env.h"
#include "tests/support/pty_peer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace torv {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using test::PortEnv;
using test::PtyPeer;
using test::TempDir;
using Clock = std::chrono::steady_clock;

// Elapsed whole milliseconds on the steady clock, so time-out checks are not disturbed by changes
// to the wall clock.
long long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Waits until the link's input queue holds `count` bytes (false after 10 s).
bool waitForInput(int fd, int count)
{
    // Polls every 2 ms; FIONREAD reports how many received bytes are still unread on the
    // descriptor.
    auto deadline = Clock::now() + 10s;
    int queued = 0;
    while (Clock::now() < deadline) {
        if (::ioctl(fd, FIONREAD, &queued) == 0 && queued >= count) {
            return true;
        }
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

// SetUp points TORV_PORT_DIR at a temporary folder and publishes the pseudo-terminal there as
// COM1, so link.open(1) reaches the peer. The link is declared last, so it is built after the wake
// signal and port field it refers to and destroyed first.
class SerialLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here stops the test body from running when no pseudo-terminal can be
        // made.
        ASSERT_TRUE(peer.ok()) << "no pseudo-terminal";
        PortEnv::set("TORV_PORT_DIR", ports.path().string());
        ASSERT_TRUE(peer.publish(ports.path().string(), 1));
    }
    // Opens COM1 at 115200, raw.
    void openLine()
    {
        // The errno is streamed into the message so a failed open says why.
        ASSERT_EQ(link.open(1), PRR_OK) << "errno " << link.openErrno();
        ASSERT_EQ(link.setLine(115200), PRR_OK);
    }
    void peerSends(const Bytes& bytes)
    {
        // The whole buffer must go out in one write to the master side.
        ASSERT_EQ(::write(peer.master(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    PortEnv env;
    TempDir ports;
    PtyPeer peer;
    platform::WakeSignal wake;
    // A value other than -1, so the first test can see that constructing the link writes -1 into
    // it.
    intptr_t portField = 12345;
    SerialLink link{portField, &wake};
};

// The port field mirrors the descriptor while open and goes back to -1 on close; the descriptor is
// also expected to carry FD_CLOEXEC.
TEST_F(SerialLinkTest, OpenMirrorsTheDescriptorAndCloseInvalidatesIt)
{
    EXPECT_EQ(portField, -1) << "a new link marks the port closed";
    openLine();
    EXPECT_TRUE(link.isOpen());
    EXPECT_EQ(portField, link.fd());
    EXPECT_EQ(link.baud(), 115200u);
    EXPECT_NE(::fcntl(link.fd(), F_GETFD) & FD_CLOEXEC, 0);
    link.close();
    EXPECT_FALSE(link.isOpen());
    EXPECT_EQ(portField, -1);
    link.close(); // harmless twice
}

// COM2 has no file in the port folder, giving ENOENT; COM3 is a plain file, giving ENOTTY. After
// each failure the link stays closed with the field at -1.
TEST_F(SerialLinkTest, OpenFailuresKeepTheReason)
{
    struct Case {
        const char* what;
        unsigned port;
        int error;
    } cases[] = {
        {"no such device", 2, ENOENT},
        {"a file that is no terminal", 3, ENOTTY},
    };
    static_cast<void>(ports.write("COM3", "not a tty")); // the path is known: COM3 in the port folder
    for (const Case& c : cases) {
        EXPECT_EQ(link.open(static_cast<uint16_t>(c.port)), PRR_ERR_PORT_OPEN) << c.what;
        EXPECT_EQ(link.openErrno(), c.error) << c.what;
        EXPECT_FALSE(link.isOpen());
        EXPECT_EQ(portField, -1);
    }

    // With no port folder and an empty config folder, 97 lies beyond the built-in table and maps
    // to an empty path, which fails with ENOENT.
    PortEnv::unset("TORV_PORT_DIR");
    TempDir config;
    PortEnv::set("XDG_CONFIG_HOME", config.path().string());
    EXPECT_EQ(link.open(97), PRR_ERR_PORT_OPEN) << "a number that maps to nothing";
    EXPECT_EQ(link.openErrno(), ENOENT);

    // Restoring the port folder lets COM1 open again, and a successful open resets openErrno to 0.
    PortEnv::set("TORV_PORT_DIR", ports.path().string());
    openLine();
    EXPECT_EQ(link.openErrno(), 0) << "a successful open clears the reason";
}

// Opens COM4 as an unprivileged user (nobody) in a child process: root is
// not refused by file permissions. The child's exit status is the errno of a
// refused open, 0 for an open that was not refused, 200 when it could not
// drop its privileges.
int openErrnoAsNobody()
{
    // The group is dropped before the user, because once the user ID is 65534 the process may no
    // longer change its group.
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(200);
        }
        intptr_t field = -1;
        // The child's link has no wake signal.
        SerialLink child(field, nullptr);
        ::_exit(child.open(4) == PRR_ERR_PORT_OPEN ? child.openErrno() : 0);
    }
    int status = 0;
    // -1 stands apart from every exit status: the fork or wait failed, or the child did not exit
    // normally.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// The port file gets mode 0. A non-root process is refused directly; root is not refused by
// permissions, so the open is repeated in a child that runs as nobody.
TEST_F(SerialLinkTest, OpenWithoutPermissionIsEacces)
{
    std::string path = ports.write("COM4", "");
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    if (::geteuid() != 0) {
        EXPECT_EQ(link.open(4), PRR_ERR_PORT_OPEN);
        EXPECT_EQ(link.openErrno(), EACCES);
        return;
    }
    // The folder must let the other user reach the port file itself.
    ASSERT_EQ(::chmod(ports.path().c_str(), 0755), 0);
    EXPECT_EQ(openErrnoAsNobody(), EACCES);
}

// While one link holds COM1 a second open fails with EBUSY and sets the other field from 0 to -1;
// once the holder closes, the other link can open at once, and the roles then swap.
TEST_F(SerialLinkTest, PortIsExclusiveAndReopensAtOnceAfterClose)
{
    openLine();
    intptr_t otherField = 0;
    SerialLink other(otherField, nullptr);
    EXPECT_EQ(other.open(1), PRR_ERR_PORT_OPEN);
    EXPECT_EQ(other.openErrno(), EBUSY);
    EXPECT_EQ(otherField, -1);

    link.close(); // the peer stays open
    ASSERT_EQ(other.open(1), PRR_OK) << "errno " << other.openErrno();
    EXPECT_EQ(link.open(1), PRR_ERR_PORT_OPEN) << "now the other link holds it";
    other.close();
    EXPECT_EQ(link.open(1), PRR_OK);
}

// The settings are read back from the master side: both speeds, eight data bits, no parity, one
// stop bit, no hardware or software flow control, receiver on, modem lines ignored, raw input and
// output.
TEST_F(SerialLinkTest, LineSettingsAreVisibleFromThePeer)
{
    ASSERT_EQ(link.open(1), PRR_OK);
    for (uint32_t baud : {115200u, 9600u}) {
        ASSERT_EQ(link.setLine(baud), PRR_OK);
        termios seen{};
        ASSERT_EQ(::tcgetattr(peer.master(), &seen), 0);
        EXPECT_EQ(::cfgetospeed(&seen), baud == 9600 ? B9600 : B115200);
        EXPECT_EQ(::cfgetispeed(&seen), baud == 9600 ? B9600 : B115200);
        EXPECT_EQ(seen.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(seen.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
        EXPECT_EQ(seen.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
        EXPECT_EQ(seen.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw";
        EXPECT_EQ(seen.c_iflag & (IXON | IXOFF | ICRNL), 0u);
        EXPECT_EQ(seen.c_oflag & OPOST, 0u);
        EXPECT_EQ(link.baud(), baud);
    }
    // 19200 is refused here, and the recorded baud stays 9600.
    EXPECT_EQ(link.setLine(19200), PRR_ERR_PORT_SETTING);
    EXPECT_EQ(link.baud(), 9600u) << "a refused speed leaves the line as it was";
    link.close();
    // Once closed, both setters report a port setting error.
    EXPECT_EQ(link.setLine(9600), PRR_ERR_PORT_SETTING);
    EXPECT_EQ(link.setReadTimeout(100), PRR_ERR_PORT_SETTING);
}

// On the pseudo-terminal both RTS calls report success; a closed link reports a setting error.
TEST_F(SerialLinkTest, RtsOnAPseudoTerminalCountsAsDone)
{
    openLine();
    EXPECT_EQ(link.raiseRts(), PRR_OK);
    EXPECT_EQ(link.lowerRts(), PRR_OK);
    link.close();
    EXPECT_EQ(link.raiseRts(), PRR_ERR_PORT_SETTING);
}

TEST_F(SerialLinkTest, WriteDeliversTheWholeBuffer)
{
    openLine();
    // 260 bytes with the pattern i*7 taken mod 256, so the values vary; frame[37] is 259 mod 256 =
    // 3.
    Bytes frame(260);
    for (size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<uint8_t>(i * 7);
    }
    // The peer expects exactly this frame; finish returns whatever steps were not met, so an empty
    // result means all of it arrived.
    peer.play({test::expect(frame)});
    EXPECT_EQ(link.write(frame), PRR_OK);
    EXPECT_TRUE(peer.finish().empty()) << ::testing::PrintToString(peer.finish());
    EXPECT_EQ(peer.received(), frame);

    link.close();
    EXPECT_EQ(link.write(frame), PRR_ERR_PORT_WRITE);
}

TEST_F(SerialLinkTest, ReadCollectsBytesArrivingInPieces)
{
    openLine();
    ASSERT_EQ(link.setReadTimeout(2000), PRR_OK);
    // Two bytes, a 100 ms pause, then four more: the single read must gather all six.
    peer.play({test::reply({0x02, 0x02}), test::pause(100ms), test::reply({0x06, 0x06, 0xF2, 0x03})});
    std::array<uint8_t, 6> frame{};
    EXPECT_EQ(link.read(frame), PRR_OK);
    EXPECT_EQ(frame, (std::array<uint8_t, 6>{0x02, 0x02, 0x06, 0x06, 0xF2, 0x03}));
    EXPECT_TRUE(peer.finish().empty());
}

// The read time-out is 300 ms per requested byte plus the constant: 5 bytes with 40 gives 1540 ms,
// one byte with 0 gives 300 ms. The bounds leave room for scheduling.
TEST_F(SerialLinkTest, ReadGivesUpAfterPerByteTimeAndConstant)
{
    struct Case {
        size_t count;
        uint32_t constantMs;
        long long atLeast, atMost;
    } cases[] = {
        {5, 40, 1400, 2500}, // 300 x 5 + 40 = 1540 ms
        {1, 0, 250, 1200},   // a zero constant: only the 300 ms per byte
    };
    openLine();
    for (const Case& c : cases) {
        ASSERT_EQ(link.setReadTimeout(c.constantMs), PRR_OK);
        EXPECT_EQ(link.readTimeoutConstant(), c.constantMs);
        std::vector<uint8_t> buffer(c.count);
        auto start = Clock::now();
        EXPECT_EQ(link.read(buffer), PRR_ERR_READ_TIMEOUT);
        long long took = msSince(start);
        EXPECT_GE(took, c.atLeast) << c.count << " bytes, constant " << c.constantMs;
        EXPECT_LE(took, c.atMost) << c.count << " bytes, constant " << c.constantMs;
    }
}

// Three of five bytes arrive; with a zero constant the read gives up after 5 x 300 ms and reports
// a time-out rather than a short success.
TEST_F(SerialLinkTest, FewerBytesThanAskedIsATimeOut)
{
    openLine();
    ASSERT_EQ(link.setReadTimeout(0), PRR_OK);
    peer.play({test::reply({0x02, 0x01, 0x06})});
    std::array<uint8_t, 5> frame{};
    EXPECT_EQ(link.read(frame), PRR_ERR_READ_TIMEOUT);
    EXPECT_TRUE(peer.finish().empty());
}

// After one byte and a hang-up the read fails as a port error well before its 20 s time-out, and a
// later write fails too.
TEST_F(SerialLinkTest, VanishedPeerFailsReadsAndWrites)
{
    openLine();
    ASSERT_EQ(link.setReadTimeout(20000), PRR_OK);
    peer.play({test::reply({0x02}), test::pause(100ms), test::hangUp()});
    std::array<uint8_t, 5> frame{};
    auto start = Clock::now();
    EXPECT_EQ(link.read(frame), PRR_ERR_PORT_READ);
    EXPECT_LT(msSince(start), 10000) << "a hang-up ends the read long before its time-out";
    peer.finish();

    Bytes reset{0x01, 0x01, 0x00, 0xFF, 0x03};
    EXPECT_EQ(link.write(reset), PRR_ERR_PORT_WRITE);
}

// Raising the wake signal from another thread ends the blocked read with a port error; the signal
// stays raised, so the next read returns at once as well.
TEST_F(SerialLinkTest, WakeSignalCutsABlockingReadShort)
{
    openLine();
    ASSERT_EQ(link.setReadTimeout(20000), PRR_OK);
    std::thread closer([this] {
        std::this_thread::sleep_for(150ms);
        wake.raise();
    });
    std::array<uint8_t, 5> frame{};
    auto start = Clock::now();
    EXPECT_EQ(link.read(frame), PRR_ERR_PORT_READ);
    EXPECT_LT(msSince(start), 10000);
    closer.join();

    start = Clock::now();
    EXPECT_EQ(link.read(frame), PRR_ERR_PORT_READ) << "once raised, every read returns at once";
    EXPECT_LT(msSince(start), 1000);
}

TEST_F(SerialLinkTest, PurgeDropsReceivedInputOnly)
{
    openLine();
    ASSERT_EQ(link.setReadTimeout(2000), PRR_OK);
    peerSends({0x55, 0x66, 0x77});
    // Waiting until all three bytes are queued keeps the purge from running before they land,
    // which would let them show up in the next read.
    ASSERT_TRUE(waitForInput(link.fd(), 3));
    link.purgeInput();
    int queued = -1;
    ASSERT_EQ(::ioctl(link.fd(), FIONREAD, &queued), 0);
    EXPECT_EQ(queued, 0);

    peerSends({0x06});
    std::array<uint8_t, 1> next{};
    EXPECT_EQ(link.read(next), PRR_OK);
    EXPECT_EQ(next[0], 0x06) << "what comes after the purge is read";

    Bytes out{0x01, 0x01, 0x00, 0xFF, 0x03};
    peer.play({test::expect(out)});
    EXPECT_EQ(link.write(out), PRR_OK);
    EXPECT_TRUE(peer.finish().empty()) << "output still works after a purge";
}

// A link that was never opened fails reads with a port read error.
TEST_F(SerialLinkTest, ReadOnAClosedLinkFails)
{
    std::array<uint8_t, 1> byte{};
    EXPECT_EQ(link.read(byte), PRR_ERR_PORT_READ);
}

} // namespace
} // namespace torv
