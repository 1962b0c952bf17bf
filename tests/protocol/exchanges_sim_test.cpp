// The exchange routines against the simulated programmer: a reset, the
// frequency exchange under the retry rule with negative answers injected, and
// the identification reads. The simulator checks every rule of the line.
#include "control/core/context_runtime.h"
#include "control/core/protocol/exchanges.h"
#include "platform/tick_count.h"
#include "sim/simulator.h"
#include "tests/serial/port_env.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace torv::protocol {
namespace {

// 0x2004 is 200 x 10^4 = 2000000 cycles, which is 200 ms at the 10 MHz x 1 clock that SetUp
// configures.
constexpr uint16_t k200ms = 0x2004; // at 10 MHz x 1
constexpr uint16_t k1ms = 0x0010;

sim::DeviceIdentity identity()
{
    // The signature and the six version bytes set here are what the first test compares after
    // signatureRead and versionRead.
    sim::DeviceIdentity id;
    id.signature = {0x10, 0x7F, 0x04, 0xFE};
    id.extended = true;
    id.name = "KT7F0032";
    id.endAddress = 0x7FFF;
    // Blocks are 0x400 bytes long, ending at 0x3FF, 0x7FF and so on up to 0x7FFF: 32 blocks over
    // the 32 KiB range.
    for (uint32_t end = 0x3FF; end <= 0x7FFF; end += 0x400) {
        id.blockEnds.push_back(end);
    }
    id.areaEnds = {0x7FFF};
    id.version = {0x01, 0x02, 0x03, 0x01, 0x02, 0x03};
    return id;
}

class SimExchanges : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The port lookup and the simulator share the temporary directory, and the simulator is
        // given COM1 there.
        test::PortEnv::set("TORV_PORT_DIR", ports.path().string());
        sim::Options options;
        options.portDir = ports.path().string();
        options.comNumber = 1;
        options.identity = identity();
        options.highSpeed = true; // 115200 from the reset on
        simulator = std::make_unique<sim::Simulator>(options);
        std::string error;
        ASSERT_TRUE(simulator->start(&error)) << error;

        ctx->setup.frequency = 10.0;
        ctx->setup.multiplyRate = 1.0;
        // Only entry 0 gets times. It supplies the command gap and the status waits for reset,
        // identification and frequency.
        CommEntry& entry = ctx->prm.entries[0];
        entry.slots[PRR_SLOT_0].words.h4[1] = k1ms;    // command gap
        entry.slots[PRR_SLOT_0].words.h4[8] = k200ms;  // data reply
        entry.slots[PRR_SLOT_11].words.h4[1] = k200ms; // identification status
        entry.slots[PRR_SLOT_12].words.h4[1] = k200ms; // frequency status
        entry.slots[PRR_SLOT_15].words.h4[8] = k200ms; // reset status
        rt = std::make_unique<ContextRuntime>(*ctx);
        // COM1 is opened at 115200, the speed the simulator uses from the reset on.
        ASSERT_EQ(rt->link.open(1), PRR_OK) << "errno " << rt->link.openErrno();
        ASSERT_EQ(rt->link.setLine(115200), PRR_OK);
    }
    void TearDown() override
    {
        // The runtime, which owns the link, is released before the simulator's violations are
        // collected.
        rt.reset();
        if (simulator) {
            auto violations = simulator->violations();
            EXPECT_TRUE(violations.empty()) << ::testing::PrintToString(violations);
        }
    }

    // Each exchange in these tests ends with this stamp, and each later command starts with
    // waitCommandGap.
    void exchangeDone() { ctx->lastExchange = platform::tickCount(); }

    // The two reset pulses and the reset command.
    void reset()
    {
        // The same single zero byte is sent twice with 5 ms pauses. The reset command must then be
        // answered with ACK within 200 ms.
        const uint8_t pulse[] = {0x00};
        ASSERT_EQ(rt->link.write(pulse), PRR_OK);
        sleepMs(*rt, 5);
        ASSERT_EQ(rt->link.write(pulse), PRR_OK);
        sleepMs(*rt, 5);
        ASSERT_EQ(sendCommand(*rt, kCmdReset), PRR_OK);
        Status status;
        ASSERT_EQ(readStatus(*rt, 1, k200ms, status), PRR_OK);
        ASSERT_EQ(status.st1, kAck);
        exchangeDone();
    }

    // The frequency exchange at one speed, resent under the retry rule.
    int frequencyExchange(uint16_t limit)
    {
        std::array<uint8_t, 4> data{};
        // The frequency is encoded once, before the loop, so every resend carries the same four
        // bytes. An encoding failure returns before anything is sent.
        if (int code = encodeFrequency(ctx->setup.frequency, data); code != PRR_OK) {
            return code;
        }
        // The counter is cleared so that retryCount reports this exchange only.
        ctx->retryCount = 0;
        // The loop ends on ACK, on a send or read failure, on a status that is neither ACK nor
        // negative, or when countRetry reports the limit reached.
        for (;;) {
            waitCommandGap(*rt);
            if (int code = sendCommand(*rt, kCmdFrequency, data); code != PRR_OK) {
                return code;
            }
            Status status;
            int code = readStatus(*rt, 1, k200ms, status);
            exchangeDone();
            if (code != PRR_OK) {
                return code;
            }
            if (status.st1 == kAck) {
                return PRR_OK;
            }
            if (!isNegative(status.st1)) {
                return PRR_ERR_ILLEGAL_STATUS;
            }
            // With limit 2 and only negative answers, the first call counts 1 and writes
            // "retrying...". The second counts 2, writes "retry count <2>" and reports exhaustion,
            // so two frequency commands go out.
            if (countRetry(*rt, limit, 70) == Retry::kExhausted) {
                return PRR_ERR_RETRY_OVER;
            }
        }
    }

    [[nodiscard]] std::vector<uint8_t> commandCodes() const
    {
        std::vector<uint8_t> codes;
        // The codes come in the order the simulator received them, the reset included.
        for (const sim::ReceivedCommand& command : simulator->commands()) {
            codes.push_back(command.code);
        }
        return codes;
    }

    [[nodiscard]] std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < ctx->writeIndex; ++i) {
            out.emplace_back(ctx->progress[i].text);
        }
        return out;
    }

    test::PortEnv env;
    test::TempDir ports;
    std::unique_ptr<sim::Simulator> simulator;
    std::unique_ptr<FlashContext> ctx = std::make_unique<FlashContext>();
    std::unique_ptr<ContextRuntime> rt;
};

TEST_F(SimExchanges, NegativeAnswersAreRetriedThenIdentificationReads)
{
    // The first two frequency commands get status 0x15 and the third gets ACK, so a limit of 3 is
    // not reached.
    simulator->addFault(
        {.kind = sim::FaultKind::kNegativeStatus, .command = kCmdFrequency, .count = 2, .status = 0x15});
    reset();
    ASSERT_EQ(frequencyExchange(3), PRR_OK);
    EXPECT_EQ(ctx->retryCount, 2);
    // Only the first retry writes a text, so two retries still leave one record.
    EXPECT_EQ(texts(), std::vector<std::string>{"retrying..."});

    waitCommandGap(*rt);
    ASSERT_EQ(signatureRead(*rt), PRR_OK);
    exchangeDone();
    EXPECT_EQ(std::vector<uint8_t>(ctx->signature, ctx->signature + 4),
              (std::vector<uint8_t>{0x10, 0x7F, 0x04, 0xFE}));

    waitCommandGap(*rt);
    ASSERT_EQ(versionRead(*rt), PRR_OK);
    exchangeDone();
    EXPECT_EQ(std::vector<uint8_t>(ctx->versionReply, ctx->versionReply + 6),
              (std::vector<uint8_t>{0x01, 0x02, 0x03, 0x01, 0x02, 0x03}));

    EXPECT_EQ(commandCodes(), (std::vector<uint8_t>{kCmdReset, kCmdFrequency, kCmdFrequency, kCmdFrequency,
                                                    kCmdSignature, kCmdVersion}));
    const auto commands = simulator->commands();
    // Entries 1 and 3 are the first and third frequency commands.
    EXPECT_EQ(commands[1].data, commands[3].data) << "the resend carries the same data";
}

TEST_F(SimExchanges, RetriesExhaustedAtTheLimit)
{
    simulator->addFault(
        {.kind = sim::FaultKind::kNegativeStatus, .command = kCmdFrequency, .count = 5, .status = 0x07});
    reset();
    // The limit is reached on the second negative answer, so three of the five faults are never
    // used.
    EXPECT_EQ(frequencyExchange(2), PRR_ERR_RETRY_OVER);
    EXPECT_EQ(ctx->retryCount, 2);
    EXPECT_EQ(texts(), (std::vector<std::string>{"retrying...", "retry count <2>"}));
    EXPECT_EQ(commandCodes(), (std::vector<uint8_t>{kCmdReset, kCmdFrequency, kCmdFrequency}));
}

TEST_F(SimExchanges, UnlimitedRetriesCountNothing)
{
    simulator->addFault(
        {.kind = sim::FaultKind::kNegativeStatus, .command = kCmdFrequency, .count = 3, .status = 0x15});
    reset();
    // With kUnlimited, the three negative answers are resent without counting or writing any text:
    // one reset plus four frequency commands make five.
    EXPECT_EQ(frequencyExchange(kUnlimited), PRR_OK);
    EXPECT_EQ(ctx->retryCount, 0);
    EXPECT_TRUE(texts().empty());
    EXPECT_EQ(commandCodes().size(), 5u);
}

TEST_F(SimExchanges, IdentificationFailures)
{
    reset();
    // Identification follows a reset and a successful frequency exchange, as in the first test.
    ASSERT_EQ(frequencyExchange(3), PRR_OK);
    struct Case {
        const char* what;
        sim::Fault fault;
        int code;
    } cases[] = {
        {"negative status: no retry",
         {.kind = sim::FaultKind::kNegativeStatus, .command = kCmdSignature},
         PRR_ERR_RETRY_OVER},
        {"wrong status",
         {.kind = sim::FaultKind::kWrongStatus, .command = kCmdSignature, .status = 0x55},
         PRR_ERR_ILLEGAL_STATUS},
        {"no answer", {.kind = sim::FaultKind::kNoAnswer, .command = kCmdSignature}, PRR_ERR_READ_TIMEOUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Faults are cleared so that each case meets only its own.
        simulator->clearFaults();
        simulator->addFault(c.fault);
        waitCommandGap(*rt);
        EXPECT_EQ(signatureRead(*rt), c.code);
        exchangeDone();
        // Drops any bytes a failed read left in the input, so they cannot be taken for the next
        // case's answer.
        rt->link.purgeInput();
    }
}

} // namespace
} // namespace torv::protocol
