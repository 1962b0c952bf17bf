// The connect handshake from the host's side of the line: reset, frequency
// with the speed switch, signature, version and the table downloads.
#include "sim_fixture.h"

#include <numeric>
#include <thread>

namespace torv::simtest {
namespace {

using torv::sim::Simulator;

// Builds a frame the device sends: a data frame marked last whose final byte is then set to `end`.
// The split version test uses 0x17 on a first frame that more follow and 0x03 on the last frame.
std::vector<uint8_t> replyFrame(std::vector<uint8_t> data, uint8_t end = 0x03)
{
    std::vector<uint8_t> frame = dataFrame(data, true);
    frame.back() = end;
    return frame;
}

class Connect : public SimTest {};

TEST_F(Connect, ResetAndFrequencySwitchTheDeviceTo115200)
{
    start(options(shortDevice()));
    host->send({0x00});
    host->send({0x00});
    host->send(commandFrame(0x00));
    EXPECT_EQ(status(), status1(0x06));

    // command() returns once the device has taken the frame, so the silence that follows cannot be
    // a frame that has not arrived yet.
    host->command(*sim, 0x90, {0x01, 0x00, 0x00, 0x05});
    // The answer comes at 115200 only: nothing while the host listens at 9600.
    EXPECT_TRUE(host->silentFor(100ms));
    host->setSpeed(115200);
    EXPECT_EQ(status(), status1(0x06));

    auto commands = sim->commands();
    // Both connect commands are recorded with 9600, the speed they were sent at, although the
    // switch follows the frequency command.
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].code, 0x00);
    EXPECT_EQ(commands[0].baud, 9600u);
    EXPECT_EQ(commands[1].code, 0x90);
    EXPECT_EQ(commands[1].data, (std::vector<uint8_t>{0x01, 0x00, 0x00, 0x05}));
    EXPECT_EQ(commands[1].baud, 9600u);

    // The next command arrives at the new speed.
    host->command(*sim, 0xC5);
    EXPECT_EQ(status(), status1(0x06));
    // The next command is recorded at 115200, showing that the device switched after the frequency
    // answer.
    EXPECT_EQ(sim->commands().back().baud, 115200u);
    EXPECT_EQ(sim->violations(), std::vector<std::string>{});
}

TEST_F(Connect, ShortFormSignatureCarriesGeometry)
{
    start(options(shortDevice()));
    connect();
    host->send(commandFrame(0xC0));
    EXPECT_EQ(status(), status1(0x06));

    // Short form: fixed bytes, eight ASCII characters, then 00 00 and the block count 32.
    std::vector<uint8_t> data{0x10, 0x7F, 0x03, 0x7F, 0x7F, 0x01};
    for (char c : std::string("KT7F0032")) {
        data.push_back(static_cast<uint8_t>(c));
    }
    data.insert(data.end(), {0x00, 0x00, 32});
    // One 3-byte end address per block, high byte first: 0x0003FF, 0x0007FF, up to 0x007FFF, which
    // is 32 entries.
    for (uint32_t end = 0x3FF; end <= 0x7FFF; end += 0x400) {
        data.insert(data.end(), {static_cast<uint8_t>(end >> 16), static_cast<uint8_t>(end >> 8),
                                 static_cast<uint8_t>(end)});
    }
    data.insert(data.end(), {1, 0x00, 0x7F, 0xFF});
    EXPECT_EQ(dataReply(), replyFrame(data));
    EXPECT_EQ(sim->violations(), std::vector<std::string>{});
}

TEST_F(Connect, ExtendedSignatureCarriesSecurityAndBootBlockAtHighSpeed)
{
    auto id = extendedDevice();
    id.securityByte = 0xEF;
    id.bootBlock = 3;
    id.endAddress = 0x1FFFF; // 7-bit groups 7F 7F 07
    start(options(id));
    connect();
    host->send(commandFrame(0xC0));
    EXPECT_EQ(status(), status1(0x06));
    // The extended form carries the end address as three 7-bit groups instead of the block table.
    std::vector<uint8_t> data{0x10, 0x7F, 0x04, 0xFE, 0x7F, 0x7F, 0x07};
    for (char c : std::string("KT7F0032")) {
        data.push_back(static_cast<uint8_t>(c));
    }
    // The data ends with the security byte and the boot block that were set in the identity.
    data.insert(data.end(), {0x00, 0x00, 0xEF, 0x03});
    EXPECT_EQ(dataReply(), replyFrame(data));
    EXPECT_EQ(sim->commands().front().baud, 115200u);
    EXPECT_EQ(sim->violations(), std::vector<std::string>{});
}

TEST_F(Connect, VersionReplyInOneOrTwoFrames)
{
    // The same six data bytes come either in one frame or as two frames of three, the first ending
    // in 0x17.
    for (bool split : {false, true}) {
        SCOPED_TRACE(split ? "split" : "one frame");
        auto o = options(shortDevice());
        o.splitVersion = split;
        start(o);
        connect();
        host->send(commandFrame(0xC5));
        EXPECT_EQ(status(), status1(0x06));
        if (split) {
            auto first = replyFrame({0, 1, 0}, 0x17);
            EXPECT_EQ(dataReply(), first);
            EXPECT_EQ(dataReply(), replyFrame({1, 2, 3}));
        } else {
            EXPECT_EQ(dataReply(), replyFrame({0, 1, 0, 1, 2, 3}));
        }
        EXPECT_EQ(sim->violations(), std::vector<std::string>{});
        TearDown();
    }
}

TEST_F(Connect, TablesAreTakenFrameByFrame)
{
    start(options(shortDevice()));
    connect();
    // The sequence holds 1..120. The table holds 7..366, which wraps past 255 as uint8_t, in two
    // frames of 256 and 104 bytes. Unlike program, each frame gets a single-byte status.
    std::vector<uint8_t> sequence(120);
    std::iota(sequence.begin(), sequence.end(), 1);
    std::vector<uint8_t> table(360);
    std::iota(table.begin(), table.end(), 7);

    host->send(commandFrame(0x9E));
    EXPECT_EQ(status(), status1(0x06));
    host->send(dataFrame(sequence, true));
    EXPECT_EQ(status(), status1(0x06));

    host->send(commandFrame(0x9F));
    EXPECT_EQ(status(), status1(0x06));
    host->send(dataFrame(std::span(table).first(256), false));
    EXPECT_EQ(status(), status1(0x06));
    host->send(dataFrame(std::span(table).subspan(256), true));
    EXPECT_EQ(status(), status1(0x06));

    // Each table stored by the simulator is the frames' data joined in order.
    EXPECT_EQ(sim->sequenceTable(), sequence);
    EXPECT_EQ(sim->dataTable(), table);
    EXPECT_EQ(sim->violations(), std::vector<std::string>{});
}

TEST_F(Connect, NegativeFrequencyStatusSendsTheDeviceBackTo9600)
{
    auto o = options(shortDevice());
    // The injected fault answers the frequency command (0x90) with 0x15.
    o.faults.push_back({torv::sim::FaultKind::kNegativeStatus, 0x90, -1, 1, 0x15, 0});
    start(o);
    host->send({0x00});
    host->send({0x00});
    host->send(commandFrame(0x00));
    ASSERT_EQ(status(), status1(0x06));
    host->command(*sim, 0x90, {0x01, 0x00, 0x00, 0x05});
    host->setSpeed(115200);
    // The negative answer also comes at 115200.
    EXPECT_EQ(status(), status1(0x15));
    // The host starts over at 9600, and the device is there again.
    host->setSpeed(9600);
    // After the negative answer the device is back at 9600, so the resent frequency is taken and
    // answered 0x06.
    host->command(*sim, 0x90, {0x01, 0x00, 0x00, 0x05});
    host->setSpeed(115200);
    EXPECT_EQ(status(), status1(0x06));
    EXPECT_EQ(sim->violations(), std::vector<std::string>{});
}

// The host sends at 9600 and switches to 115200 100 ms later; the device's
// serving thread only reads the bytes after the switch. They were sent at the
// device's speed all the same, and the answer reaches the host.
TEST_F(Connect, BytesReadAfterTheHostSwitchedCountAtTheSpeedTheyWereSentAt)
{
    struct Case {
        const char* name;
        bool byteTiming;
        bool resetFirst;            // the reset is answered before the late frame
        std::vector<uint8_t> frame; // sent at 9600
        uint8_t code;               // the command it carries
        bool deviceAtHighSpeed;     // the device listens at 115200 afterwards
    };
    // The reset is the two pulses and the reset frame in one write.
    const std::vector<uint8_t> pulses{0x00, 0x00};
    std::vector<uint8_t> reset = pulses;
    for (uint8_t b : commandFrame(0x00)) {
        reset.push_back(b);
    }
    const std::vector<uint8_t> frequency = commandFrame(0x90, {0x01, 0x00, 0x00, 0x05});
    const Case cases[] = {
        {"frequency command", false, true, frequency, 0x90, true},
        {"frequency command with byte timing", true, true, frequency, 0x90, true},
        {"reset answered at 9600 while the host moved on", false, false, reset, 0x00, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto o = options(shortDevice());
        o.byteTiming = c.byteTiming;
        start(o);
        if (c.resetFirst) {
            host->send(reset);
            ASSERT_EQ(status(), status1(0x06));
        }
        // The serving thread's next read is held back 400 ms, long past the host's switch at 100
        // ms, so the device first sees bytes that were sent at 9600.
        sim->delayNextRead(400ms);
        host->send(c.frame);
        std::this_thread::sleep_for(100ms);
        host->setSpeed(115200);
        // In every case the status is read after the host has switched to 115200.
        EXPECT_EQ(status(), status1(0x06));
        EXPECT_EQ(sim->violations(), std::vector<std::string>{});
        auto commands = sim->commands();
        ASSERT_FALSE(commands.empty());
        EXPECT_EQ(commands.back().code, c.code);
        // The command is recorded at 9600, the speed it was sent at, not the host's speed when it
        // was read.
        EXPECT_EQ(commands.back().baud, 9600u);
        if (c.deviceAtHighSpeed) {
            host->send(commandFrame(0xC5));
            EXPECT_EQ(status(), status1(0x06));
            EXPECT_EQ(sim->violations(), std::vector<std::string>{});
        }
        TearDown();
        // The simulator is also dropped, so the next case's start builds a new one.
        sim.reset();
    }
}

TEST_F(Connect, AnswerIsLostWhenTheHostNeverSwitches)
{
    start(options(shortDevice()));
    host->send({0x00});
    host->send({0x00});
    host->send(commandFrame(0x00));
    ASSERT_EQ(status(), status1(0x06));
    // A plain send with no switch afterwards: the host stays at 9600 while the answer goes out at
    // 115200.
    host->send(commandFrame(0x90, {0x01, 0x00, 0x00, 0x05}));
    ASSERT_TRUE(sim->waitViolations(1, 5s));
    EXPECT_NE(sim->violations()[0].find("answer lost"), std::string::npos) << violationText();
    // The lost answer never arrives later, at any speed.
    host->setSpeed(115200);
    // A switch made after the loss brings nothing: the lost answer is not sent again.
    EXPECT_TRUE(host->silentFor(100ms));
}

TEST_F(Connect, ANewSessionStartsAgainAtTheResetSpeed)
{
    start(options(shortDevice()));
    connect();
    // The host closes the port and connects again at 9600.
    host.reset();
    // A new line on the COM path published under the test directory opens at 9600. The second
    // connect is clean only if the device went back to its reset speed.
    host = std::make_unique<HostLine>(dir.path().string() + "/ports/COM3");
    ASSERT_TRUE(host->isOpen());
    connect();
    EXPECT_EQ(sim->violations(), std::vector<std::string>{});
}

} // namespace
} // namespace torv::simtest
