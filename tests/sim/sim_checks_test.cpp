// Every rule the host must keep is checked, and each breach is recorded.
#include "sim_fixture.h"

#include <thread>

namespace torv::simtest {
namespace {

// Returns true as soon as one recorded violation contains `text` anywhere in it, so the tests can
// match on a short fragment of each message; an empty list gives false.
bool mentions(const std::vector<std::string>& violations, const std::string& text)
{
    for (const auto& v : violations) {
        if (v.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Fixture for breach tests: same setup as SimTest, plus a helper that blocks until the simulator
// has recorded something.
class Checks : public SimTest {
protected:
    // Waits for the first violation and returns all of them.
    std::vector<std::string> firstViolations()
    {
        // EXPECT rather than ASSERT: on the 5 s time-out the test goes on with whatever list there
        // is, and the caller's mentions check then fails with the text printed.
        EXPECT_TRUE(sim->waitViolations(1, 5s)) << "no violation recorded";
        return sim->violations();
    }
};

TEST_F(Checks, BrokenCommandFramesAreAnsweredWithNak)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* text;
    };
    // Flipping one bit of the fourth byte keeps the frame's length and end mark as built, so only
    // the checksum test can catch it.
    auto badSum = commandFrame(0xC5);
    badSum[3] ^= 0x01;
    // The end mark is replaced by 0x17, and the case expects that byte value quoted in the
    // violation.
    auto badEnd = commandFrame(0xC5);
    badEnd.back() = 0x17;
    const Case cases[] = {
        {"checksum", badSum, "checksum"},
        {"end mark", badEnd, "end mark 0x17"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts its own simulator and calls TearDown by hand at the end of the pass, so
        // the next case's start follows the previous case's teardown.
        start(options(shortDevice()));
        connect();
        host->send(c.bytes);
        // A broken frame is not dropped silently: the device answers with the single status byte
        // 0x15 and records exactly one violation.
        EXPECT_EQ(status(), status1(0x15));
        auto violations = sim->violations();
        ASSERT_EQ(violations.size(), 1u);
        EXPECT_TRUE(mentions(violations, c.text)) << violationText();
        TearDown();
    }
}

TEST_F(Checks, ResetNeedsTwoPulses)
{
    // Zero and one pulse are breaches, two is clean; in every pass the reset is still answered
    // 0x06, so the check records the breach without refusing the command.
    for (int pulses : {0, 1, 2}) {
        SCOPED_TRACE(pulses);
        start(options(shortDevice()));
        for (int i = 0; i < pulses; ++i) {
            host->send({0x00});
        }
        host->send(commandFrame(0x00));
        EXPECT_EQ(status(), status1(0x06));
        auto violations = sim->violations();
        if (pulses == 2) {
            EXPECT_EQ(violations, std::vector<std::string>{});
        } else {
            EXPECT_TRUE(mentions(violations, "reset pulses")) << violationText();
        }
        TearDown();
    }
}

TEST_F(Checks, ResetResentAfterNegativeStatusNeedsNoPulses)
{
    auto o = options(shortDevice());
    // The injected fault makes the first answer to the reset command (code 0x00) the negative
    // status 0x07 instead of 0x06.
    o.faults.push_back({torv::sim::FaultKind::kNegativeStatus, 0x00, -1, 1, 0x07, 0});
    start(o);
    host->send({0x00});
    host->send({0x00});
    host->send(commandFrame(0x00));
    EXPECT_EQ(status(), status1(0x07));
    // The resend comes without new pulses and still records nothing: pulses are required before
    // the first reset, not before a reset resent after a negative status.
    host->send(commandFrame(0x00));
    EXPECT_EQ(status(), status1(0x06));
    EXPECT_EQ(sim->violations(), std::vector<std::string>{});
}

TEST_F(Checks, CommandGapIsKeptFromTheLastAnswer)
{
    auto o = options(shortDevice());
    o.commandGapCode = 0x2004; // 2,000,000 cycles: 200 ms at 10 MHz
    start(o);
    host->send({0x00});
    host->send({0x00});
    host->send(commandFrame(0x00));
    ASSERT_EQ(status(), status1(0x06));
    // 250 ms waits out the 200 ms gap counted from the reset's answer.
    std::this_thread::sleep_for(250ms); // the host keeps the gap
    // The frequency answer comes at 115200, so the host switches before reading the status.
    host->command(*sim, 0x90, {0x01, 0x00, 0x00, 0x05});
    host->setSpeed(115200);
    ASSERT_EQ(status(), status1(0x06));
    EXPECT_EQ(sim->violations(), std::vector<std::string>{});

    // Sent straight after the frequency answer, before 200 ms have passed since it. The device
    // still serves the command in full, status and data reply, and only records the breach.
    host->send(commandFrame(0xC5)); // at once: too early
    EXPECT_EQ(status(), status1(0x06));
    EXPECT_EQ(dataReply().size(), 10u);
    auto violations = sim->violations();
    ASSERT_EQ(violations.size(), 1u);
    EXPECT_TRUE(mentions(violations, "command gap is 200 ms")) << violationText();

    // After waiting out the gap the same command adds no violation; the count stays at the one
    // already recorded.
    std::this_thread::sleep_for(250ms);
    host->send(commandFrame(0xC5));
    EXPECT_EQ(status(), status1(0x06));
    EXPECT_EQ(sim->violations().size(), 1u);
}

TEST_F(Checks, GapFollowsTheFrequencyAndMultiplyRate)
{
    // 0x2004 at 10 MHz x 4 is 50 ms; a host that waits 80 ms is on time.
    auto o = options(shortDevice());
    o.commandGapCode = 0x2004;
    o.multiplyRate = 4.0;
    start(o);
    host->send({0x00});
    host->send({0x00});
    host->send(commandFrame(0x00));
    ASSERT_EQ(status(), status1(0x06));
    // 80 ms clears the 50 ms gap but is short of the 200 ms the same code gives at multiply rate
    // 1, so a clean run shows that the rate is applied.
    std::this_thread::sleep_for(80ms);
    host->command(*sim, 0x90, {0x01, 0x00, 0x00, 0x05});
    host->setSpeed(115200);
    ASSERT_EQ(status(), status1(0x06));
    std::this_thread::sleep_for(80ms);
    host->send(commandFrame(0xC5));
    EXPECT_EQ(status(), status1(0x06));
    EXPECT_EQ(sim->violations(), std::vector<std::string>{});
}

TEST_F(Checks, BytesAtTheWrongSpeedAreGarbage)
{
    start(options(shortDevice()));
    connect();
    // From here the host sends at 9600 while the device listens at 115200, so its bytes cannot be
    // read as a frame.
    host->setSpeed(9600); // the device is at 115200 now
    // Once the device has seen the change, nothing read later can have been
    // sent before it.
    ASSERT_TRUE(sim->waitHostSpeedSeen(9600, 5s));
    host->send(commandFrame(0xC5));
    auto violations = firstViolations();
    EXPECT_TRUE(mentions(violations, "9600 bit/s while the device listens at 115200")) << violationText();
    host->setSpeed(115200);
    // The garbage gets no answer at all: nothing arrives for 100 ms once the host is back at
    // 115200.
    EXPECT_TRUE(host->silentFor(100ms));
    // The device still listens at its speed.
    host->send(commandFrame(0xC5));
    // The device never changed speed, so a frame at 115200 is answered normally.
    EXPECT_EQ(status(), status1(0x06));
}

TEST_F(Checks, ProtocolOrderBreaches)
{
    struct Case {
        const char* name;
        bool connectFirst;
        std::vector<std::vector<uint8_t>> sends;
        const char* text;
    };
    std::vector<uint8_t> one{0x42};
    // In the data length case the short device's blank check takes one byte, a block number. The
    // 0x000-0x1FF range announces 512 bytes, so the first program frame must be a full 256 marked
    // more-follow, and a 256-byte frame marked last comes too early. A security command's data
    // must be 00 00, as securitySet in the commands tests sends.
    const Case cases[] = {
        {"command before reset", false, {commandFrame(0xC5)}, "before the reset command"},
        {"command before frequency",
         false,
         {{0x00}, {0x00}, commandFrame(0x00), commandFrame(0xC5)},
         "before the oscillating frequency"},
        {"data frame without transfer", true, {dataFrame(one, true)}, "without a transfer"},
        {"command during a transfer",
         true,
         {commandFrame(0x40, address6(0, 0xFF)), commandFrame(0xC5)},
         "while the transfer of command 0x40 is unfinished"},
        {"wrong data length",
         true,
         {commandFrame(0x32, address6(0, 0x3FF))},
         "with 6 data bytes, expected 1"},
        {"unknown command", true, {commandFrame(0x77)}, "unknown command 0x77"},
        {"stray byte", true, {{0x55}}, "byte 0x55 outside a frame"},
        {"program frame of the wrong size",
         true,
         {commandFrame(0x40, address6(0, 0x1FF)), dataFrame(std::vector<uint8_t>(100, 0), false)},
         "program: data frame of 100 bytes (more follow), expected 256 bytes"},
        {"last mark too early",
         true,
         {commandFrame(0x40, address6(0, 0x1FF)), dataFrame(std::vector<uint8_t>(256, 0), true)},
         "expected 256 bytes (more follow)"},
        {"security data", true, {commandFrame(0xA0, {0x01, 0x00})}, "security command data 01 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(options(shortDevice()));
        // Cases about the order before the connect start on a fresh line without one.
        if (c.connectFirst) {
            connect();
        }
        for (const auto& bytes : c.sends) {
            host->send(bytes);
        }
        auto violations = firstViolations();
        EXPECT_TRUE(mentions(violations, c.text)) << violationText();
        TearDown();
    }
}

TEST_F(Checks, InvalidFrequencyIsRefusedAndTheDeviceFallsBack)
{
    start(options(shortDevice()));
    host->send({0x00});
    host->send({0x00});
    host->send(commandFrame(0x00));
    ASSERT_EQ(status(), status1(0x06));
    host->command(*sim, 0x90, {0x00, 0x50, 0x00, 0x05}); // m = 50: not the host's form
    // Even a refused frequency is answered at 115200, so the host switches to read it.
    host->setSpeed(115200);
    EXPECT_EQ(status(), status1(0x05));
    EXPECT_TRUE(mentions(sim->violations(), "frequency data 00 50 00 05")) << violationText();
    // After the refusal the device listens at 9600 again, so the host goes back and resends a
    // valid frequency, which is taken.
    host->setSpeed(9600);
    host->command(*sim, 0x90, {0x08, 0x00, 0x00, 0x04}); // 8 MHz
    host->setSpeed(115200);
    EXPECT_EQ(status(), status1(0x06));
}

TEST_F(Checks, ExtendedDeviceWantsAddressForms)
{
    start(options(extendedDevice()));
    connect();
    // The extended device takes the 6-byte address form for blank check; a block number is refused
    // with 0x05 and recorded.
    host->send(commandFrame(0x32, {3}));
    EXPECT_EQ(status(), status1(0x05));
    EXPECT_TRUE(mentions(sim->violations(), "expected 6 (extended form)")) << violationText();
}

} // namespace
} // namespace torv::simtest
