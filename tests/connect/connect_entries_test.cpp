// A PRM with two communication entries: when the device does not answer on
// the first, the port is closed and reopened and connect runs again with the
// second; when neither answers, the read time-out ends it.
#include "tests/connect/connect_helpers.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace torv::test {
namespace {

// Entry 0 is a high-speed entry (115200 from the start), entry 1 switches
// from 9600.
PrmSpec twoEntryDevice()
{
    PrmSpec spec;
    EntrySpec second;
    second.signature = {0x10, 0x7F, 0x04, 0x7C};
    second.name = "KT7F0064";
    second.firmware = {0x0201, 0x0000};
    spec.entries.push_back(second);
    return spec;
}

// Leaves the line at `baud` as a host that used it before would, and waits
// until the simulator has seen that speed at two wake-ups in a row. Bytes the
// host then writes without changing the speed are at that speed alone, with
// no earlier speed they could also have been sent at.
bool leaveLineAt(const sim::Simulator& simulator, speed_t speed, uint32_t baud)
{
    const int fd = ::open(simulator.devicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    termios settings{};
    const bool set = ::tcgetattr(fd, &settings) == 0 && ::cfsetspeed(&settings, speed) == 0 &&
                     ::tcsetattr(fd, TCSANOW, &settings) == 0;
    ::close(fd);
    return set && simulator.waitHostSpeedSeen(baud, std::chrono::seconds(5));
}

TEST(ConnectEntries, TheSecondEntryConnectsWhenTheFirstGetsNoAnswer)
{
    // The device listens at 9600: entry 0's reset at 115200 is garbage to it.
    ConnectFixture f(twoEntryDevice(), [](sim::Options& o) { o.highSpeed = false; });
    ASSERT_TRUE(f.rig.started());
    f.rig.sim().setIdentity(sim::identityFromPrm(*f.rig.prm(), 1));
    // The line is at 115200 before the host opens it. Were it at 9600, the
    // host's switch to 115200 and its reset, written at once after it, could
    // be read at one wake-up, and bytes read across a switch may have been
    // sent at either speed (a 9600 frame is answered across the frequency
    // switch): the device would be entitled to take the reset at 9600.
    ASSERT_TRUE(leaveLineAt(f.rig.sim(), B115200, kHigh));

    auto records = f.connect();

    EXPECT_TRUE(errorCodes(records).empty()) << ::testing::PrintToString(texts(records));
    const ProgressRecord* result = connectResult(records);
    ASSERT_NE(result, nullptr);
    EXPECT_STREQ(result->deviceName, "KT7F0064");
    EXPECT_EQ(result->firmwareVersion[0], 0x201);
    EXPECT_EQ(f.session.ctx()->entryIndex, 1);
    EXPECT_TRUE(portOpen(f.session.ctx()));
    // After the reopen, entry 1 starts at 9600 and switches with the
    // frequency command.
    using Cmd = std::pair<uint8_t, uint32_t>;
    auto commands = commandsWithSpeed(f.rig.sim());
    ASSERT_GE(commands.size(), 3u);
    EXPECT_EQ(commands[0], (Cmd{0x00, kLow}));
    EXPECT_EQ(commands[1], (Cmd{0x90, kLow}))
        << ::testing::PrintToString(f.rig.sim().violations()) << ::testing::PrintToString(texts(records));
    EXPECT_EQ(commands[2], (Cmd{0xC0, kHigh}));
    // What the device heard of entry 0 was at the wrong speed, and only that.
    auto violations = f.rig.sim().violations();
    EXPECT_FALSE(violations.empty());
    for (const auto& v : violations) {
        EXPECT_THAT(v, ::testing::HasSubstr("at 115200 bit/s"));
    }
    f.rig.sim().clearViolations();
}

TEST(ConnectEntries, NoAnswerOnAnyEntryEndsWithTheReadTimeOut)
{
    // Two entries at the same speed, and the device answers neither reset.
    PrmSpec spec;
    EntrySpec second = spec.entries[0];
    second.name = "KT7F0064";
    spec.entries.push_back(second);
    ConnectFixture f(spec, [](sim::Options& o) {
        o.faults.push_back({.kind = sim::FaultKind::kNoAnswer, .command = 0x00, .count = 2});
    });
    ASSERT_TRUE(f.rig.started());

    auto records = f.connect();

    ASSERT_EQ(errorCodes(records), std::vector<int>{PRR_ERR_READ_TIMEOUT});
    EXPECT_STREQ(records.back().text, "ERROR: Time-Out Error of read from device!");
    EXPECT_EQ(records.back().percent, 100);
    EXPECT_EQ(connectResult(records), nullptr);
    EXPECT_EQ(countCommand(f.rig.sim(), 0x00), 2u); // one reset per entry
    EXPECT_FALSE(portOpen(f.session.ctx()));
    EXPECT_EQ(phaseOf(f.session.ctx()), PRR_PHASE_IDLE);
}

} // namespace
} // namespace torv::test
