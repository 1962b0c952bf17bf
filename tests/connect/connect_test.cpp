// Connect end to end against the simulator: line speeds, the result record,
// the port left open for the next command, and the port open error.
#include "tests/connect/connect_helpers.h"

#include <cstring>

namespace torv::test {
namespace {

struct SpeedCase {
    const char* name;
    PrmSpec spec;
    std::array<uint8_t, 4> signatureBytes;
    uint32_t resetSpeed; // line speed of the reset and the frequency command
};

class ConnectSpeed : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(ConnectSpeed, ConnectsAndLeavesThePortOpenAt115200)
{
    const SpeedCase& c = GetParam();
    ConnectFixture f(c.spec);
    ASSERT_TRUE(f.rig.started());

    auto records = f.connect();

    EXPECT_TRUE(errorCodes(records).empty()) << ::testing::PrintToString(texts(records));
    const ProgressRecord* result = connectResult(records);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(result->signatureBytes, result->signatureBytes + 4),
              std::vector<uint8_t>(c.signatureBytes.begin(), c.signatureBytes.end()));
    EXPECT_STREQ(result->deviceName, "KT7F0032");
    // The version reply is 00 01 00 01 02 03: word 0x010, firmware 0x123.
    EXPECT_EQ(result->versionWord[0], 0x10);
    EXPECT_EQ(result->versionWord[1], 0x10);
    EXPECT_EQ(result->firmwareVersion[0], 0x123);
    EXPECT_EQ(result->firmwareVersion[1], 0x123);
    EXPECT_EQ(result->scale, 100);
    EXPECT_EQ(records.back().text, std::string()); // the result record ends the connect

    EXPECT_TRUE(portOpen(f.session.ctx()));
    EXPECT_EQ(phaseOf(f.session.ctx()), PRR_PHASE_IDLE);
    EXPECT_EQ(f.session.ctx()->entryIndex, 0);
    EXPECT_STREQ(f.session.ctx()->deviceName, "KT7F0032");

    using Cmd = std::pair<uint8_t, uint32_t>;
    EXPECT_EQ(commandsWithSpeed(f.rig.sim()), (std::vector<Cmd>{{0x00, c.resetSpeed},
                                                                {0x90, c.resetSpeed},
                                                                {0xC0, kHigh},
                                                                {0xC5, kHigh},
                                                                {0x9E, kHigh},
                                                                {0x9F, kHigh}}));
    EXPECT_EQ(f.rig.sim().lineSpeed(), kHigh);
    // Frequency 10 MHz: 01 00 00 05.
    auto commands = f.rig.sim().commands();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[1].data, (std::vector<uint8_t>{0x01, 0x00, 0x00, 0x05}));
    // The tables of entry 0 arrived whole.
    const PrmRecord* prm = f.rig.prm();
    EXPECT_EQ(f.rig.sim().sequenceTable(),
              std::vector<uint8_t>(prm->sequenceTables[0], prm->sequenceTables[0] + PRR_SEQUENCE_TABLE_SIZE));
    EXPECT_EQ(f.rig.sim().dataTable(),
              std::vector<uint8_t>(prm->dataTables[0], prm->dataTables[0] + PRR_DATA_TABLE_SIZE));
}

INSTANTIATE_TEST_SUITE_P(Entries, ConnectSpeed,
                         ::testing::Values(
                             // 7F 04 FE: a high-speed entry talks at 115200 from the start.
                             SpeedCase{"HighSpeed", highSpeedDevice(), {0x10, 0x7F, 0x04, 0xFE}, kHigh},
                             // 7F 04 7C: reset at 9600, the frequency command switches.
                             SpeedCase{"SpeedSwitch", speedSwitchDevice(), {0x10, 0x7F, 0x04, 0x7C}, kLow},
                             // Short form: signature byte 3 is the end address's low group.
                             SpeedCase{"ShortForm", shortFormDevice(), {0x10, 0x7F, 0x03, 0x7F}, kLow}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Connect, TheNextCommandUsesThePortTheConnectLeftOpen)
{
    ConnectFixture f(speedSwitchDevice());
    ASSERT_TRUE(f.rig.started());
    ASSERT_NE(connectResult(f.connect()), nullptr);
    f.rig.sim().clearCommands();

    auto records = f.run([&] { EXPECT_EQ(PRRFlshSigread(f.session.ctx(), f.rig.prm()), 0); });

    EXPECT_TRUE(errorCodes(records).empty()) << ::testing::PrintToString(texts(records));
    EXPECT_TRUE(hasText(records, "Device name: KT7F0032"));
    // No new reset: the signature read went straight over the open line.
    EXPECT_EQ(commandsWithSpeed(f.rig.sim()),
              (std::vector<std::pair<uint8_t, uint32_t>>{{0xC0, kHigh}, {0xC5, kHigh}}));
    // Every sequence but connect closes the port when it ends.
    EXPECT_FALSE(portOpen(f.session.ctx()));
}

// A PRM file whose time codes ask for waits of days still connects (the
// device answers at once), and the connect says that its waits are capped.
TEST(Connect, WaitsLongerThanTheCapAreCappedAndSaidSo)
{
    PrmSpec spec;
    spec.entries[0].statusTimeout = 0x9999; // 999 x 10^9 cycles at 10 MHz: about 28 hours
    ConnectFixture f(spec);
    ASSERT_TRUE(f.rig.started());
    auto records = f.connect();
    ASSERT_NE(connectResult(records), nullptr) << ::testing::PrintToString(texts(records));
    bool said = false;
    for (const ProgressRecord& record : records) {
        said = said || std::strstr(record.text, "every wait is capped at 120000 ms") != nullptr;
    }
    EXPECT_TRUE(said) << ::testing::PrintToString(texts(records));

    ConnectFixture plain;
    ASSERT_TRUE(plain.rig.started());
    for (const ProgressRecord& record : plain.connect()) {
        EXPECT_EQ(std::strstr(record.text, "capped"), nullptr) << record.text;
    }
}

TEST(Connect, ASecondConnectOnTheOpenPortStartsOverAtTheEntrySpeed)
{
    ConnectFixture f(speedSwitchDevice());
    ASSERT_TRUE(f.rig.started());
    ASSERT_NE(connectResult(f.connect()), nullptr);
    f.rig.sim().clearCommands();

    auto records = f.connect();

    EXPECT_TRUE(errorCodes(records).empty()) << ::testing::PrintToString(texts(records));
    EXPECT_NE(connectResult(records), nullptr);
    auto commands = commandsWithSpeed(f.rig.sim());
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.front(), (std::pair<uint8_t, uint32_t>{0x00, kLow}));
}

TEST(Connect, APortThatCannotBeOpenedEndsWithCode9)
{
    ConnectFixture f;
    ASSERT_TRUE(f.rig.started());
    DeviceSetup setup = f.rig.setup();
    setup.port = 7; // nothing is published as COM7

    auto records = f.connect(setup);

    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].code, PRR_ERR_PORT_OPEN);
    EXPECT_STREQ(records[0].text, "ERROR: COM port open error!");
    EXPECT_NE(f.session.ctx()->portOpenErrno, 0);
    EXPECT_FALSE(portOpen(f.session.ctx()));
    EXPECT_TRUE(f.rig.sim().commands().empty());
}

TEST(Connect, AFrequencyOutsideTheRangeEndsWithCode4BeforeTheFrequencyCommand)
{
    ConnectFixture f;
    ASSERT_TRUE(f.rig.started());
    DeviceSetup setup = f.rig.setup();
    setup.frequency = 0.005;

    auto records = f.connect(setup);

    EXPECT_EQ(errorCodes(records), std::vector<int>{PRR_ERR_PRM_FILE});
    EXPECT_EQ(connectResult(records), nullptr);
    EXPECT_EQ(commandCodes(f.rig.sim()), std::vector<uint8_t>{0x00});
    EXPECT_FALSE(portOpen(f.session.ctx()));
}

} // namespace
} // namespace torv::test
