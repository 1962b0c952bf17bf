// Injected faults: each kind, where it applies and how often.
#include "sim_fixture.h"

namespace torv::simtest {
namespace {

using torv::sim::Fault;
using torv::sim::FaultKind;
using torv::sim::kCommandFrame;
using torv::sim::kFinalStatus;

// Builds a fault that hits `command` at `frame`, `count` times, answering with `st`; by default it
// acts once on the command frame with status 0x15, which the tests below rely on when they pass
// only a kind and a command.
Fault fault(FaultKind kind, uint8_t command, int frame = kCommandFrame, int count = 1, uint8_t st = 0x15)
{
    Fault f;
    f.kind = kind;
    f.command = command;
    f.frame = frame;
    f.count = count;
    f.status = st;
    return f;
}

class Faults : public SimTest {
protected:
    // Faults are added only after connect(), so the reset and frequency exchange always runs
    // without them and the first frame a test sends is the first one a fault can hit.
    void startWith(std::vector<Fault> faults, torv::sim::DeviceIdentity identity = shortDevice())
    {
        auto o = options(identity);
        start(o);
        connect();
        for (const auto& f : faults) {
            sim->addFault(f);
        }
    }
};

TEST_F(Faults, NegativeStatusCountTimesThenAck)
{
    // With count 2 the first two 0x20 commands get 0x07 and the third gets 0x06, which the loop
    // below walks through in that order.
    startWith({fault(FaultKind::kNegativeStatus, 0x20, kCommandFrame, 2, 0x07)});
    // Byte 0 starts at 0x00 so that an erase which is carried out shows up as 0xFF.
    sim->setFlash(0, std::vector<uint8_t>{0x00});
    for (uint8_t expected : {0x07, 0x07, 0x06}) {
        host->send(commandFrame(0x20));
        EXPECT_EQ(status(), status1(expected));
        // A refused erase is not carried out.
        EXPECT_EQ(sim->flash()[0], expected == 0x06 ? 0xFF : 0x00);
    }
    EXPECT_EQ(sim->violations(), std::vector<std::string>{});
}

TEST_F(Faults, NegativeStatusOnADataFrameAsksForTheSameFrameAgain)
{
    // Frame 1 is the second data frame after the command: the first 256 bytes get 06 06, the
    // second frame gets 15 06 from the helper's default status, and the host sends that same frame
    // again.
    startWith({fault(FaultKind::kNegativeStatus, 0x40, 1)});
    std::vector<uint8_t> bytes(512, 0x5A);
    // One byte differs in the second half, so the final flash check tells the resent second frame
    // apart from a copy of the first.
    bytes[300] = 0x00;
    host->send(commandFrame(0x40, address6(0, 511)));
    EXPECT_EQ(status(), status1(0x06));
    host->send(dataFrame(std::span(bytes).first(256), false));
    EXPECT_EQ(status(2), status2(0x06, 0x06));
    host->send(dataFrame(std::span(bytes).subspan(256), true));
    EXPECT_EQ(status(2), status2(0x15, 0x06));
    host->send(dataFrame(std::span(bytes).subspan(256), true));
    EXPECT_EQ(status(2), status2(0x06, 0x06));
    // After the last data frame is accepted the device sends one more single-byte status.
    EXPECT_EQ(status(), status1(0x06));
    auto flash = sim->flash();
    EXPECT_EQ(std::vector<uint8_t>(flash.begin(), flash.begin() + 512), bytes);
    EXPECT_EQ(sim->violations(), std::vector<std::string>{});
}

TEST_F(Faults, NoAnswerOnceThenAnswers)
{
    // With count 1 only the first 0xC5 is swallowed; the host sees 150 ms of silence and then a
    // normal answer to the retry.
    startWith({fault(FaultKind::kNoAnswer, 0xC5)});
    host->send(commandFrame(0xC5));
    EXPECT_TRUE(host->silentFor(150ms));
    host->send(commandFrame(0xC5));
    EXPECT_EQ(status(), status1(0x06));
    // The six version bytes are the ones shortDevice() sets.
    EXPECT_EQ(dataReply(), dataFrame(std::vector<uint8_t>{0, 1, 0, 1, 2, 3}, true));
}

TEST_F(Faults, WrongStatusForAnyCommand)
{
    // Command 0xFF matches any code, so the fault hits the first 0x32 and, once used up, leaves
    // the second one with 0x06.
    startWith({fault(FaultKind::kWrongStatus, 0xFF, kCommandFrame, 1, 0x55)});
    host->send(commandFrame(0x32, {0}));
    EXPECT_EQ(status(), status1(0x55));
    host->send(commandFrame(0x32, {0}));
    EXPECT_EQ(status(), status1(0x06));
}

TEST_F(Faults, BrokenDataReply)
{
    // The broken 0xC5 reply keeps its data bytes but not its checksums: byte 3 of the status frame
    // and byte 8 of the data reply differ, and the data reply's final byte comes as 0x00.
    startWith({fault(FaultKind::kBrokenFrame, 0xC5)});
    host->send(commandFrame(0xC5));
    auto st = status();
    ASSERT_EQ(st.size(), 5u);
    EXPECT_EQ(st[2], 0x06);
    EXPECT_NE(st[3], status1(0x06)[3]); // bad checksum
    auto reply = dataReply();
    auto good = dataFrame(std::vector<uint8_t>{0, 1, 0, 1, 2, 3}, true);
    ASSERT_EQ(reply.size(), good.size());
    EXPECT_EQ(std::vector<uint8_t>(reply.begin(), reply.begin() + 8),
              std::vector<uint8_t>(good.begin(), good.begin() + 8));
    EXPECT_NE(reply[8], good[8]);
    EXPECT_EQ(reply[9], 0x00);
}

TEST_F(Faults, EarlyEndOfDataReplies)
{
    struct Case {
        uint8_t code;
        std::vector<uint8_t> command;
        std::vector<uint8_t> reply; // data bytes that come
        uint8_t end;
    };
    // Each case lists the data bytes that still arrive before the reply is cut short and the end
    // mark that closes it; the first case cuts the six version bytes down to two.
    const Case cases[] = {
        {0xC5, {}, {0, 1}, 0x03}, {0xB0, address6(0, 0xFF), {0x01}, 0x03}, // 0x100 x 0xFF = 0xFF00 -> 0x0100
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        startWith({fault(FaultKind::kEarlyEnd, c.code)});
        host->send(commandFrame(c.code, c.command));
        EXPECT_EQ(status(), status1(0x06));
        auto expected = dataFrame(c.reply, true);
        expected.back() = c.end;
        EXPECT_EQ(dataReply(), expected);
        // Nothing else arrives after the shortened reply.
        EXPECT_TRUE(host->silentFor(100ms));
        // TearDown runs inside the loop so that the next case can start a fresh simulator on the
        // same port directory.
        TearDown();
    }
}

TEST_F(Faults, EarlyEndOfTheSignatureMarksMoreToFollow)
{
    // On the extended device the cut signature reply is 23 bytes long and closes with 0x17, the
    // end mark of a frame that is not the last.
    startWith({fault(FaultKind::kEarlyEnd, 0xC0)}, extendedDevice());
    host->send(commandFrame(0xC0));
    EXPECT_EQ(status(), status1(0x06));
    auto reply = dataReply();
    ASSERT_EQ(reply.size(), 23u);
    EXPECT_EQ(reply.back(), 0x17);
}

TEST_F(Faults, SecondStatusOfAVerifyFrame)
{
    // Frame 0 is the only data frame of this 16-byte verify; its second status byte becomes 0x0F
    // while the first stays 0x06.
    startWith({fault(FaultKind::kSecondStatus, 0x13, 0, 1, 0x0F)});
    host->send(commandFrame(0x13, address6(0, 15)));
    EXPECT_EQ(status(), status1(0x06));
    host->send(dataFrame(std::vector<uint8_t>(16, 0xFF), true));
    EXPECT_EQ(status(2), status2(0x06, 0x0F));
}

TEST_F(Faults, FinalStatusOfProgramAndSecurity)
{
    // Both faults target the status that follows the last data frame: for 0x40 it becomes 0x1A,
    // and for 0xA0 it is never sent.
    startWith({fault(FaultKind::kWrongStatus, 0x40, kFinalStatus, 1, 0x1A),
               fault(FaultKind::kNoAnswer, 0xA0, kFinalStatus)});
    host->send(commandFrame(0x40, address6(0, 15)));
    EXPECT_EQ(status(), status1(0x06));
    host->send(dataFrame(std::vector<uint8_t>(16, 0x00), true));
    EXPECT_EQ(status(2), status2(0x06, 0x06));
    EXPECT_EQ(status(), status1(0x1A));

    host->send(commandFrame(0xA0, {0, 0}));
    EXPECT_EQ(status(), status1(0x06));
    host->send(dataFrame(std::vector<uint8_t>{0xFF, 0x00}, true));
    // The status for the 0xA0 data frame itself still arrives; only the one after it is held back.
    EXPECT_EQ(status(), status1(0x06));
    EXPECT_TRUE(host->silentFor(100ms));
}

TEST_F(Faults, LinkDropsAfterSomeBytes)
{
    startWith({});
    Fault drop;
    drop.kind = FaultKind::kDropLink;
    drop.afterBytes = 7; // the first command frame (5 bytes) gets through
    sim->addFault(drop);
    host->send(commandFrame(0xC5));
    EXPECT_EQ(status(), status1(0x06));
    EXPECT_EQ(dataReply().size(), 10u);
    // The count taken here lets the test show that neither dropped command reaches the simulator's
    // command log.
    size_t before = sim->commands().size();
    host->send(commandFrame(0xC5));
    EXPECT_TRUE(host->silentFor(150ms));
    host->send(commandFrame(0xC5));
    EXPECT_TRUE(host->silentFor(150ms));
    EXPECT_EQ(sim->commands().size(), before);
    // The cut-off frames are not recorded as protocol violations.
    EXPECT_EQ(sim->violations(), std::vector<std::string>{});

    sim->clearFaults(); // the link is back
    // A complete frame sent after the faults are cleared must be framed and answered normally.
    host->send(commandFrame(0xC5));
    EXPECT_EQ(status(), status1(0x06));
}

TEST_F(Faults, AnotherIdentity)
{
    startWith({});
    auto other = shortDevice();
    other.signature = {0x10, 0x7F, 0x05, 0x00};
    other.version = {0, 1, 0, 2, 0, 1};
    // setIdentity takes effect on a connected simulator without a restart, so the later 0xC0 and
    // 0xC5 replies carry the new signature and version.
    sim->setIdentity(other);
    host->send(commandFrame(0xC0));
    EXPECT_EQ(status(), status1(0x06));
    auto reply = dataReply();
    ASSERT_GE(reply.size(), 5u);
    // Bytes 2 to 4 come after the 02 and length bytes and must be the first three signature bytes.
    EXPECT_EQ(std::vector<uint8_t>(reply.begin() + 2, reply.begin() + 5),
              (std::vector<uint8_t>{0x10, 0x7F, 0x05}));
    host->send(commandFrame(0xC5));
    EXPECT_EQ(status(), status1(0x06));
    EXPECT_EQ(dataReply(), dataFrame(std::vector<uint8_t>{0, 1, 0, 2, 0, 1}, true));
}

} // namespace
} // namespace torv::simtest
