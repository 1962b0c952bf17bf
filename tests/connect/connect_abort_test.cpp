// Messages that arrive while a connect runs: an abort ends it at the next
// poll; any other command is refused with the sequence-error record and the
// connect goes on.
#include "tests/connect/connect_helpers.h"

namespace torv::test {
namespace {

// The connect waits after opening the port for the entry's open-wait time
// (plain time code: m x 10^e microseconds), which keeps it running while the
// test posts its next message.
PrmSpec slowOpening(uint16_t openWaitPlain)
{
    PrmSpec spec;
    spec.entries[0].openWaitPlain = openWaitPlain;
    return spec;
}

TEST(ConnectAbort, AnAbortEndsTheConnectAndClosesThePort)
{
    ConnectFixture f(slowOpening(0x5004)); // 500 x 10^4 us: 5 s, far longer than the test
    ASSERT_TRUE(f.rig.started());
    FlashContext* ctx = f.session.ctx();
    DeviceSetup setup = f.rig.setup();

    auto records = f.run([&] {
        EXPECT_EQ(PRRFlshReset(ctx, &setup, f.rig.prm()), 0);
        EXPECT_EQ(PRRFlshAbort(ctx, f.rig.prm()), 0);
    });

    ASSERT_EQ(texts(records), std::vector<std::string>{"Sequence Aborted."});
    EXPECT_EQ(records[0].code, 0);
    EXPECT_EQ(records[0].percent, 100);
    EXPECT_FALSE(portOpen(ctx));
    EXPECT_EQ(phaseOf(ctx), PRR_PHASE_IDLE);
    EXPECT_TRUE(f.rig.sim().commands().empty());

    // The aborted connect left nothing behind: the next command needs a connect.
    auto next = f.run([&] { EXPECT_EQ(PRRFlshSigread(ctx, f.rig.prm()), 0); });
    EXPECT_EQ(errorCodes(next), std::vector<int>{PRR_ERR_NOT_CONNECTED});
}

TEST(ConnectAbort, ACommandPostedDuringConnectIsRefusedAndConnectCompletes)
{
    ConnectFixture f(slowOpening(0x3003)); // 300 ms
    ASSERT_TRUE(f.rig.started());
    FlashContext* ctx = f.session.ctx();
    DeviceSetup setup = f.rig.setup();

    auto records = f.run([&] {
        EXPECT_EQ(PRRFlshReset(ctx, &setup, f.rig.prm()), 0);
        EXPECT_EQ(PRRFlshSigread(ctx, f.rig.prm()), 0);
    });

    ASSERT_EQ(records.size(), 2u) << ::testing::PrintToString(texts(records));
    EXPECT_STREQ(records[0].text, "ERROR: sequence error, please Aborted current sequence.");
    EXPECT_EQ(records[0].code, PRR_ERR_SEQUENCE);
    EXPECT_EQ(records[0].percent, 0);
    EXPECT_EQ(records[0].scale, 0);
    EXPECT_EQ(connectResult(records), &records[1]);
    EXPECT_TRUE(portOpen(ctx));
    // The refused command did not run: only the connect's commands went out.
    EXPECT_EQ(commandCodes(f.rig.sim()), (std::vector<uint8_t>{0x00, 0x90, 0xC0, 0xC5, 0x9E, 0x9F}));
}

} // namespace
} // namespace torv::test
