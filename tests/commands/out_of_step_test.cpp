// Replies that are damaged on the line or out of step with the host's frames
// are never taken as the answer, and a run cut off in the middle of a program
// leaves nothing that puts the next run out of step.
#include "tests/commands/command_rig.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace torv::test {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::IsEmpty;

torv::sim::Fault brokenAnswer(uint8_t command)
{
    return {torv::sim::FaultKind::kBrokenFrame, command, torv::sim::kCommandFrame, 1, 0x15, 0};
}

bool anyOk100(const Records& records, int32_t phase)
{
    return std::any_of(records.begin(), records.end(), [phase](const ProgressRecord& r) {
        return r.phase == phase && r.code == PRR_OK && r.percent == 100;
    });
}

// The answer to the version read (C5) and to the data table (9F) carries a
// bad checksum (the version's data reply a bad end mark too): the connect
// fails with the illegal status, it never reports a connected device.
TEST(OutOfStep, ABrokenAnswerDuringConnectFailsTheConnect)
{
    for (uint8_t command : {uint8_t{0xC5}, uint8_t{0x9F}}) {
        SCOPED_TRACE(command);
        SimRig rig(PrmSpec{},
                   [command](torv::sim::Options& o) { o.faults.push_back(brokenAnswer(command)); });
        ASSERT_TRUE(rig.started());
        FlashSession session;
        const Records records = session.connect(rig.setup(), rig.prm());
        EXPECT_EQ(connectResult(records), nullptr) << ::testing::PrintToString(texts(records));
        EXPECT_THAT(errorCodes(records), Contains(PRR_ERR_ILLEGAL_STATUS))
            << ::testing::PrintToString(texts(records));
    }
}

// The checksum (B0) and program (40) answers broken: the command fails with
// the illegal status and writes no result of its own.
TEST(OutOfStep, ABrokenAnswerFailsTheCommand)
{
    {
        CommandRig device;
        device.connect();
        device.sim().addFault(brokenAnswer(0xB0));
        const Records records = device.checksum(chipRange(), nullptr);
        EXPECT_THAT(errorCodes(records), Contains(PRR_ERR_ILLEGAL_STATUS))
            << ::testing::PrintToString(texts(records));
        for (const ProgressRecord& record : records) {
            EXPECT_EQ(std::string(record.text).rfind("CHECK SUM:", 0), std::string::npos) << record.text;
        }
    }
    {
        CommandRig device;
        LoadImage* image = device.load(0x0000, patternBytes(0x400, 3));
        device.connect();
        device.sim().addFault(brokenAnswer(0x40));
        const Records records = device.program(blockRange(0, 0), image);
        EXPECT_THAT(errorCodes(records), Contains(PRR_ERR_ILLEGAL_STATUS))
            << ::testing::PrintToString(texts(records));
        EXPECT_FALSE(anyOk100(records, PRR_PHASE_PROGRAM)) << ::testing::PrintToString(texts(records));
    }
}

// A program cut off while the device is still receiving a frame (the
// context closed as a killed program's would be, or aborted): the device's
// late answer arrives after the host gave up. The next connect starts from a
// clean line, and a signature read after it is right.
TEST(OutOfStep, AnInterruptedProgramDoesNotPutTheNextRunOutOfStep)
{
    for (bool abort : {false, true}) {
        SCOPED_TRACE(abort ? "aborted" : "closed");
        SimRig rig(PrmSpec{}, [](torv::sim::Options& o) { o.byteTiming = true; });
        ASSERT_TRUE(rig.started());
        const auto bytes = patternBytes(0x8000, 5);
        LoadedImage loaded(rig.dir().write("image.hex", intelHex(0x0000, bytes)));
        ASSERT_TRUE(loaded.complete());
        {
            FlashSession session;
            ASSERT_NE(connectResult(session.connect(rig.setup(), rig.prm())), nullptr);
            const size_t before = rig.sim().commands().size();
            RangeSelection range = chipRange();
            ASSERT_EQ(PRRFlshProg(session.ctx(), rig.prm(), &range, loaded.get(), 1), 0);
            ASSERT_TRUE(rig.sim().waitCommands(before + 1, 10s));
            // A few data frames in: the host is in the middle of the stream.
            std::this_thread::sleep_for(120ms);
            if (abort) {
                const uint32_t idle = session.idle();
                ASSERT_EQ(PRRFlshAbort(session.ctx(), rig.prm()), 0);
                ASSERT_TRUE(session.waitIdleAfter(idle, 10s));
            }
        } // the session closes its context: a killed run's port closes the same way

        FlashSession next;
        const Records connect = next.connect(rig.setup(), rig.prm());
        ASSERT_NE(connectResult(connect), nullptr)
            << ::testing::PrintToString(texts(connect)) << ::testing::PrintToString(rig.sim().violations());
        const Records signature = next.run([&] { EXPECT_EQ(PRRFlshSigread(next.ctx(), rig.prm()), 0); });
        EXPECT_THAT(errorCodes(signature), IsEmpty()) << ::testing::PrintToString(texts(signature));
        EXPECT_TRUE(anyOk100(signature, PRR_PHASE_SIGREAD)) << ::testing::PrintToString(texts(signature));
    }
}

} // namespace
} // namespace torv::test
