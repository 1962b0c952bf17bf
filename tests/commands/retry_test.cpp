// The retry rule of every exchange that retries: a negative status below the
// limit sends the same command or frame again ("retrying..." once), at the
// limit "retry count <%d>" and code 12; an unlimited limit reads the status
// again without sending anything.
#include "tests/commands/command_rig.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace torv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The fault counts below derive from this: kRetryLimit - 1 (2) negative statuses still recover,
// while kRetryLimit (3) exhaust the exchange, which is why the expected text reads "retry count
// <3>".
constexpr int kRetryLimit = 3; // the PRM builder's default for every exchange

enum class Run { kBlank, kErase, kProgram, kVerify, kSecurity };

// One exchange that retries, and what a run of it must show when its status or frame is answered
// negatively.
struct RetryCase {
    const char* name;
    Run run;
    uint8_t command;
    int frame; // -1: the status of the command itself
    // The percent the "retrying..." record must carry; it depends on where in the run the fault
    // hits.
    int retryPercent;
    // Codes the simulator logs after two negative statuses. A command-status fault resends the
    // command, so it appears three times. A frame fault resends only the frame, so the command
    // appears once.
    std::vector<uint8_t> commandsAfterTwoRetries;
};

// Program and verify cover blocks 0 to 1 with the loaded image, blank and erase the whole chip,
// and security takes neither range nor image.
Records runCommand(CommandRig& device, Run run, LoadImage* image)
{
    switch (run) {
    case Run::kBlank:
        return device.blank(chipRange());
    case Run::kErase:
        return device.erase(chipRange());
    case Run::kProgram:
        return device.program(blockRange(0, 1), image);
    case Run::kVerify:
        return device.verify(blockRange(0, 1), image);
    case Run::kSecurity:
        return device.security();
    }
    // Reached only for a value outside the enumerators; the empty list then fails the
    // "retrying..." count.
    return {};
}

// Program and verify faults pick frame 0, a middle frame or frame 7 of the two-block transfer, so
// that a resend is checked at each position.
const RetryCase kRetryCases[] = {
    {"blank check", Run::kBlank, 0x32, -1, 10, {0x32, 0x32, 0x32}},
    {"chip erase", Run::kErase, 0x20, -1, 10, {0x20, 0x20, 0x20}},
    {"program, first frame", Run::kProgram, 0x40, 0, 0, {0x40}},
    {"program, a middle frame", Run::kProgram, 0x40, 4, 50, {0x40}},
    {"program, last frame", Run::kProgram, 0x40, 7, 10, {0x40}},
    {"verify command", Run::kVerify, 0x13, -1, 0, {0x13, 0x13, 0x13}},
    {"verify, a middle frame", Run::kVerify, 0x13, 3, 10, {0x13}},
    {"verify, last frame", Run::kVerify, 0x13, 7, 10, {0x13}},
    {"security command", Run::kSecurity, 0xA0, -1, 30, {0xA0, 0xA0, 0xA0}},
    {"security frame", Run::kSecurity, 0xA0, 0, 60, {0xA0}},
};

// Verify needs the image in the flash first; program needs it blank.
void prepare(CommandRig& device, Run run, const std::vector<uint8_t>& bytes)
{
    if (run == Run::kVerify) {
        device.sim().setFlash(0, bytes);
    }
}

TEST(Retry, BelowTheLimitSendsTheSameCommandOrFrameAgain)
{
    // Each case builds its own rig, so faults, flash contents and the command log never carry over
    // between cases.
    for (const auto& c : kRetryCases) {
        SCOPED_TRACE(c.name);
        CommandRig device(PrmSpec{}, [&](torv::sim::Options& o) {
            // The device answers this command or frame negatively twice with status 0x15, and the
            // third attempt succeeds. The text "retrying..." still appears only once although two
            // resends happen.
            o.faults.push_back(
                {torv::sim::FaultKind::kNegativeStatus, c.command, c.frame, kRetryLimit - 1, 0x15, 0});
        });
        const auto bytes = patternBytes(0x800, 8);
        LoadImage* image = device.load(0x0000, bytes);
        prepare(device, c.run, bytes);
        device.connect(0, PRR_SEC_DISABLE_BLOCK_ERASE);
        const Records records = runCommand(device, c.run, image);
        EXPECT_THAT(errorCodes(records), IsEmpty());
        // ASSERT stops the case here, so the percent loop below never passes vacuously; on failure
        // it prints every record text.
        ASSERT_EQ(countText(records, "retrying..."), 1u) << ::testing::PrintToString(texts(records));
        for (const auto& r : records) {
            if (std::string(r.text) == "retrying...") {
                EXPECT_EQ(r.percent, c.retryPercent);
                EXPECT_EQ(r.code, 0);
            }
        }
        EXPECT_EQ(device.commandCodes(), c.commandsAfterTwoRetries);
        // Only program writes the image, so comparing flash proves the resent frame carried the
        // original bytes.
        if (c.run == Run::kProgram) {
            const auto flash = device.sim().flash();
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), flash.begin()))
                << "a resent frame carries the same bytes";
        }
        device.expectNoViolations();
    }
}

TEST(Retry, AtTheLimitEndsWithRetryStatusOver)
{
    for (const auto& c : kRetryCases) {
        SCOPED_TRACE(c.name);
        CommandRig device(PrmSpec{}, [&](torv::sim::Options& o) {
            // With kRetryLimit negative statuses no attempt succeeds, and the exchange ends after
            // its third with one "retrying..." record.
            o.faults.push_back(
                {torv::sim::FaultKind::kNegativeStatus, c.command, c.frame, kRetryLimit, 0x07, 0});
        });
        const auto bytes = patternBytes(0x800, 8);
        LoadImage* image = device.load(0x0000, bytes);
        prepare(device, c.run, bytes);
        device.connect();
        const Records records = runCommand(device, c.run, image);
        EXPECT_THAT(errorCodes(records), ElementsAre(PRR_ERR_RETRY_OVER));
        EXPECT_EQ(countText(records, "retrying..."), 1u);
        // Guards the size() - 2 index below.
        ASSERT_GE(records.size(), 2u);
        // The count record comes just before the final error record and reports completion at 100
        // percent.
        EXPECT_EQ(std::string(records[records.size() - 2].text), "retry count <3>");
        EXPECT_EQ(records[records.size() - 2].percent, 100);
        EXPECT_EQ(std::string(records.back().text), "ERROR: Retry status over!");
        device.expectNoViolations();
    }
}

// Unlike blank or erase, one negative status on the program command itself gives retry-over at
// once: no "retrying..." record and a single 0x40.
TEST(Retry, TheProgramCommandIsNotRetried)
{
    CommandRig device(PrmSpec{}, [](torv::sim::Options& o) {
        o.faults.push_back({torv::sim::FaultKind::kNegativeStatus, 0x40, -1, 1, 0x15, 0});
    });
    LoadImage* image = device.load(0x0000, patternBytes(0x400));
    device.connect();
    const Records records = device.program(blockRange(0, 0), image);
    EXPECT_THAT(errorCodes(records), ElementsAre(PRR_ERR_RETRY_OVER));
    EXPECT_EQ(countText(records, "retrying..."), 0u);
    EXPECT_THAT(device.commandCodes(), ElementsAre(0x40));
    device.expectNoViolations();
}

TEST(Retry, AnUnlimitedLimitReadsTheStatusAgainWithoutSending)
{
    PrmSpec spec;
    // A limit of 0xFFFF makes the host reread the status instead of resending. The simulator
    // answers the single 0x32 only once, so the reread gets no reply.
    spec.entries[0].retries = 0xFFFF;
    CommandRig device(spec, [](torv::sim::Options& o) {
        o.faults.push_back({torv::sim::FaultKind::kNegativeStatus, 0x32, -1, 1, 0x15, 0});
    });
    device.connect();
    const Records records = device.blank(chipRange());
    // The device answered once; the second read of the status times out.
    EXPECT_THAT(errorCodes(records), ElementsAre(PRR_ERR_READ_TIMEOUT));
    EXPECT_EQ(countText(records, "retrying..."), 0u);
    EXPECT_THAT(device.commandCodes(), ElementsAre(0x32));
    device.expectNoViolations();
}

} // namespace
} // namespace torv::test
