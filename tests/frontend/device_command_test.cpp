// Device commands through the front-end library: what each command takes,
// and a connect and a command run to the end of their chains against the
// simulator, every record handed over in order.
#include "frontend/device_command.h"
#include "frontend/notice_queue.h"
#include "tests/support/sim_rig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace torv::frontend {
namespace {

TEST(FrontendCommands, RangeAndSecurityWrites)
{
    struct Case {
        DeviceCommand command;
        const char* name;
        bool range;
        bool securityWithOption; // writes the flags when the security option is set
        bool securityAlways;
    } cases[] = {
        {DeviceCommand::Blank, "blank", true, false, false},
        {DeviceCommand::Erase, "erase", true, false, false},
        {DeviceCommand::Program, "program", true, true, false},
        {DeviceCommand::Verify, "verify", true, false, false},
        {DeviceCommand::Checksum, "checksum", true, false, false},
        {DeviceCommand::Security, "security", false, true, true},
        {DeviceCommand::Epv, "epv", true, true, false},
        {DeviceCommand::Signature, "signature", false, false, false},
        {DeviceCommand::GetSecurity, "get-security", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(usesRange(c.command), c.range) << c.name;
        EXPECT_EQ(writesSecurity(c.command, PRR_OPT_SECURITY | PRR_OPT_VERIFY), c.securityWithOption)
            << c.name;
        EXPECT_EQ(writesSecurity(c.command, PRR_OPT_VERIFY | PRR_OPT_CHECKSUM), c.securityAlways) << c.name;
    }
}

// A status time-out of half a second: long enough that the abort is sent
// while the blank check still waits.
test::PrmSpec slowStatusDevice()
{
    test::PrmSpec spec;
    spec.entries[0].statusTimeout = 0x5004; // 500 x 10^4 cycles: 0.5 s at 10 MHz
    return spec;
}

class ChainRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig.started());
        context = PRRFlshOpen(queue.target(), PRR_NOTIFY_FLASH, "COM1");
        ASSERT_NE(context, nullptr);
        wait.context = context;
        wait.prm = rig.prm();
        wait.queue = &queue;
        wait.onRecord = [this](const ProgressRecord& record) { records.push_back(record); };
    }
    void TearDown() override
    {
        if (context != nullptr) {
            EXPECT_EQ(PRRFlshClose(context), PRR_OK);
        }
        rig.expectNoViolations();
    }

    bool connect()
    {
        setup = rig.setup();
        uint32_t before = idleCount(context);
        EXPECT_EQ(PRRFlshReset(context, &setup, rig.prm()), PRR_OK);
        return waitChainEnd(wait, before);
    }

    test::SimRig rig{slowStatusDevice()};
    NoticeQueue queue; // outlives the context
    FlashContext* context = nullptr;
    DeviceSetup setup{};
    ChainWait wait;
    std::vector<ProgressRecord> records;
};

bool isConnectResult(const ProgressRecord& record)
{
    return record.phase == PRR_PHASE_CONNECT && record.code == PRR_OK && record.percent == 100 &&
           record.text[0] == '\0';
}

TEST_F(ChainRun, ConnectThenSignatureEachEndWithTheirLastRecord)
{
    ASSERT_TRUE(connect());
    ASSERT_FALSE(records.empty());
    EXPECT_TRUE(isConnectResult(records.back())) << records.back().text;
    EXPECT_STREQ(records.back().deviceName, "KT7F0032");

    records.clear();
    uint32_t before = idleCount(context);
    postDeviceCommand(context, DeviceCommand::Signature, rig.prm(), nullptr, nullptr);
    ASSERT_TRUE(waitChainEnd(wait, before));
    ASSERT_FALSE(records.empty());
    // The first record is written as the sequence starts, before its phase.
    EXPECT_STREQ(records.front().text, "Reading Flash Signature...");
    for (size_t i = 1; i < records.size(); ++i) {
        EXPECT_EQ(records[i].phase, PRR_PHASE_SIGREAD) << records[i].text;
    }
    for (const ProgressRecord& record : records) {
        EXPECT_EQ(record.code, PRR_OK) << record.text;
    }
    EXPECT_EQ(records.back().percent, 100);
    EXPECT_STREQ(records.back().text, "Firmware Version: 1.23");
    EXPECT_NE(idleCount(context), before);
}

TEST_F(ChainRun, AnAbortRequestIsSentOnceAndTheChainStillEnds)
{
    ASSERT_TRUE(connect());
    records.clear();
    // The link drops: the blank check's one exchange waits for a status that
    // never comes. The abort wakes that wait: the chain ends as aborted, not
    // at the exchange's time-out.
    rig.sim().addFault({sim::FaultKind::kDropLink, 0xFF, sim::kCommandFrame, 1, 0x15, 0});
    int asked = 0;
    wait.abortRequested = [&asked] {
        ++asked;
        return true;
    };
    RangeSelection range{PRR_RANGE_CHIP, 0, 0, 0};
    uint32_t before = idleCount(context);
    postDeviceCommand(context, DeviceCommand::Blank, rig.prm(), &range, nullptr);
    ASSERT_TRUE(waitChainEnd(wait, before));
    EXPECT_EQ(asked, 1) << "the abort is asked for until it has been sent, then never again";
    bool timedOut = false;
    for (const ProgressRecord& record : records) {
        timedOut = timedOut || record.code == PRR_ERR_READ_TIMEOUT;
    }
    EXPECT_FALSE(timedOut);
    ASSERT_FALSE(records.empty());
    EXPECT_STREQ(records.back().text, PRR_TEXT_ABORTED);
    EXPECT_EQ(records.back().code, PRR_OK);
}

} // namespace
} // namespace torv::frontend
