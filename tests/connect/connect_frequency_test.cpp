// The frequency exchange during connect: the switch from 9600 to 115200,
// negative statuses (the line goes back to 9600 and switches again) and
// missing statuses (one resend at the current speed).
#include "tests/connect/connect_helpers.h"

namespace torv::test {
namespace {

using Cmd = std::pair<uint8_t, uint32_t>;

// Keeps only the frequency command (0x90) from the simulator log, with the line speed of each
// attempt, so the tests can see at which speed each resend went out.
std::vector<Cmd> frequencyCommands(const sim::Simulator& sim)
{
    std::vector<Cmd> out;
    for (const auto& c : commandsWithSpeed(sim)) {
        if (c.first == 0x90) {
            out.push_back(c);
        }
    }
    return out;
}

// The status 0x15 is the reply a negative-status fault sends; the wrong-status test overrides it.
sim::Fault frequencyFault(sim::FaultKind kind, int count)
{
    return {.kind = kind, .command = 0x90, .count = count, .status = 0x15};
}

// A speed-switch entry starts at 9600. After one negative status the host drops the line back to
// 9600 before resending, so both attempts are at kLow. The final check shows the second switch
// reached 115200.
TEST(ConnectFrequency, ANegativeStatusSendsAgainFrom9600)
{
    ConnectFixture f(speedSwitchDevice(), [](sim::Options& o) {
        o.faults.push_back(frequencyFault(sim::FaultKind::kNegativeStatus, 1));
    });
    ASSERT_TRUE(f.rig.started());

    auto records = f.connect();

    EXPECT_TRUE(errorCodes(records).empty()) << ::testing::PrintToString(texts(records));
    EXPECT_NE(connectResult(records), nullptr);
    EXPECT_EQ(frequencyCommands(f.rig.sim()), (std::vector<Cmd>{{0x90, kLow}, {0x90, kLow}}));
    auto retrying = withText(records, "retrying...");
    ASSERT_EQ(retrying.size(), 1u);
    EXPECT_EQ(retrying[0].percent, 70);
    EXPECT_EQ(f.rig.sim().lineSpeed(), kHigh);
}

// A high-speed entry never leaves 115200. Two negative statuses give three sends, all at kHigh,
// yet only one "retrying..." record.
TEST(ConnectFrequency, AHighSpeedEntrySendsAgainAtTheSameSpeed)
{
    ConnectFixture f(highSpeedDevice(), [](sim::Options& o) {
        o.faults.push_back(frequencyFault(sim::FaultKind::kNegativeStatus, 2));
    });
    ASSERT_TRUE(f.rig.started());

    auto records = f.connect();

    EXPECT_TRUE(errorCodes(records).empty()) << ::testing::PrintToString(texts(records));
    EXPECT_EQ(frequencyCommands(f.rig.sim()),
              (std::vector<Cmd>{{0x90, kHigh}, {0x90, kHigh}, {0x90, kHigh}}));
    EXPECT_EQ(withText(records, "retrying...").size(), 1u);
}

// With retries set to 2, the exchange gives up after the second send even though five negatives
// are queued. So the limit counts sends, and the count record shows 2.
TEST(ConnectFrequency, NegativeStatusesUpToTheLimitEndWithCode12)
{
    PrmSpec spec = speedSwitchDevice();
    spec.entries[0].retries = 2;
    ConnectFixture f(spec, [](sim::Options& o) {
        o.faults.push_back(frequencyFault(sim::FaultKind::kNegativeStatus, 5));
    });
    ASSERT_TRUE(f.rig.started());

    auto records = f.connect();

    EXPECT_EQ(errorCodes(records), std::vector<int>{PRR_ERR_RETRY_OVER});
    EXPECT_EQ(texts(records),
              (std::vector<std::string>{"retrying...", "retry count <2>", "ERROR: Retry status over!"}));
    EXPECT_EQ(frequencyCommands(f.rig.sim()).size(), 2u);
}

// A missing status is resent once at the speed the host has already switched to (kHigh). It writes
// no "retrying..." record.
TEST(ConnectFrequency, OneMissingStatusIsSentAgainAtTheNewSpeed)
{
    ConnectFixture f(speedSwitchDevice(), [](sim::Options& o) {
        o.faults.push_back(frequencyFault(sim::FaultKind::kNoAnswer, 1));
    });
    ASSERT_TRUE(f.rig.started());

    auto records = f.connect();

    EXPECT_TRUE(errorCodes(records).empty()) << ::testing::PrintToString(texts(records));
    EXPECT_NE(connectResult(records), nullptr);
    EXPECT_EQ(frequencyCommands(f.rig.sim()), (std::vector<Cmd>{{0x90, kLow}, {0x90, kHigh}}));
    EXPECT_FALSE(hasText(records, "retrying..."));
}

// The second missing status ends the connect: no 0xC0 follows the frequency exchange, and the port
// is closed.
TEST(ConnectFrequency, TwoMissingStatusesEndWithTheReadTimeOut)
{
    ConnectFixture f(speedSwitchDevice(), [](sim::Options& o) {
        o.faults.push_back(frequencyFault(sim::FaultKind::kNoAnswer, 2));
    });
    ASSERT_TRUE(f.rig.started());

    auto records = f.connect();

    EXPECT_EQ(errorCodes(records), std::vector<int>{PRR_ERR_READ_TIMEOUT});
    EXPECT_EQ(connectResult(records), nullptr);
    EXPECT_EQ(frequencyCommands(f.rig.sim()), (std::vector<Cmd>{{0x90, kLow}, {0x90, kHigh}}));
    EXPECT_EQ(countCommand(f.rig.sim(), 0xC0), 0u);
    EXPECT_FALSE(portOpen(f.session.ctx()));
}

// A high-speed entry has no speed to fall back to, so the first missing status ends the connect
// after a single send.
TEST(ConnectFrequency, AHighSpeedEntryGivesUpAtTheFirstMissingStatus)
{
    ConnectFixture f(highSpeedDevice(), [](sim::Options& o) {
        o.faults.push_back(frequencyFault(sim::FaultKind::kNoAnswer, 1));
    });
    ASSERT_TRUE(f.rig.started());

    auto records = f.connect();

    EXPECT_EQ(errorCodes(records), std::vector<int>{PRR_ERR_READ_TIMEOUT});
    EXPECT_EQ(frequencyCommands(f.rig.sim()), (std::vector<Cmd>{{0x90, kHigh}}));
}

// A status that is neither positive nor negative (0x55) ends the connect after one send, with no
// resend.
TEST(ConnectFrequency, AnUnexpectedStatusEndsWithCode13)
{
    ConnectFixture f(speedSwitchDevice(), [](sim::Options& o) {
        sim::Fault fault = frequencyFault(sim::FaultKind::kWrongStatus, 1);
        fault.status = 0x55;
        o.faults.push_back(fault);
    });
    ASSERT_TRUE(f.rig.started());

    auto records = f.connect();

    EXPECT_EQ(errorCodes(records), std::vector<int>{PRR_ERR_ILLEGAL_STATUS});
    EXPECT_EQ(frequencyCommands(f.rig.sim()).size(), 1u);
}

} // namespace
} // namespace torv::test
