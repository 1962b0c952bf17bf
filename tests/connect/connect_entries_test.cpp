// A PRM with two communication entries: when the device does not answer on
// the first, the port is closed and reopened and connect runs again with the
// second; when neither answers, the read time-out ends it.
#include "tests/connect/connect_helpers.h"

namespace torv::test
{
namespace
{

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

TEST(ConnectEntries, TheSecondEntryConnectsWhenTheFirstGetsNoAnswer)
{
    ConnectFixture f(twoEntryDevice(), [](sim::Options& o) {
        o.highSpeed = false;
        o.faults.push_back({.kind = sim::FaultKind::kNoAnswer, .command = 0x00, .count = 1});
    });
    ASSERT_TRUE(f.rig.started());
    // The device is the one entry 1 describes.
    f.rig.sim().setIdentity(sim::identityFromPrm(*f.rig.prm(), 1));

    auto records = f.connect();

    EXPECT_TRUE(errorCodes(records).empty()) << ::testing::PrintToString(texts(records));
    const ProgressRecord* result = connectResult(records);
    ASSERT_NE(result, nullptr);
    EXPECT_STREQ(result->deviceName, "KT7F0064");
    EXPECT_EQ(result->firmwareVersion[0], 0x201);
    EXPECT_EQ(f.session.ctx()->entryIndex, 1);
    EXPECT_TRUE(portOpen(f.session.ctx()));
    // The first reset went out at entry 0's speed; after the reopen, entry 1
    // starts at 9600 and switches with the frequency command.
    using Cmd = std::pair<uint8_t, uint32_t>;
    auto commands = commandsWithSpeed(f.rig.sim());
    ASSERT_GE(commands.size(), 4u);
    EXPECT_EQ(commands[0], (Cmd{0x00, kHigh}));
    EXPECT_EQ(commands[1], (Cmd{0x00, kLow}));
    EXPECT_EQ(commands[2], (Cmd{0x90, kLow}));
    EXPECT_EQ(commands[3], (Cmd{0xC0, kHigh}));
}

TEST(ConnectEntries, NoAnswerOnAnyEntryEndsWithTheReadTimeOut)
{
    ConnectFixture f(twoEntryDevice(), [](sim::Options& o) {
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
