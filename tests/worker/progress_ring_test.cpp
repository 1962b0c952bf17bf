// The progress ring of one context: the writer, the fetch, the error table
// and the silent flag, on a context without a worker.
#include "control/core/progress.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace torv {
namespace {

// `base` is the first member, so the pointer the library passes back can be cast to the whole
// struct.
struct CountingTarget {
    PRRNotifyTarget base{&CountingTarget::onPost};
    int posts = 0;
    uint32_t lastMessage = 0;
    // Counts each notice and keeps the last message number, so tests can check how many posts a
    // call made.
    static void onPost(PRRNotifyTarget* self, uint32_t message, uintptr_t, intptr_t)
    {
        auto* t = reinterpret_cast<CountingTarget*>(self);
        ++t->posts;
        t->lastMessage = message;
    }
};

class ProgressRing : public ::testing::Test {
protected:
    // A fresh context per test, with the counter as its notify target and phase idle.
    void SetUp() override
    {
        ctx = std::make_unique<FlashContext>();
        ctx->notifyWindow = &target.base;
        ctx->notifyMessage = PRR_NOTIFY_FLASH;
        ctx->phase = PRR_PHASE_IDLE;
        // The silent flag is set through a free function, not per context, so it is cleared in
        // both `SetUp` and `TearDown` to keep one test's setting out of the next.
        setSilentFlag(false);
    }
    void TearDown() override { setSilentFlag(false); }

    CountingTarget target;
    std::unique_ptr<FlashContext> ctx;
};

TEST_F(ProgressRing, FetchOnAnEmptyRingStillAdvances)
{
    // The reader does not stop at the writer: an empty ring still hands out slot 0, all zero, and
    // moves on.
    ProgressRecord* first = PRRFlshGetProg(ctx.get());
    ASSERT_EQ(first, &ctx->progress[0]);
    EXPECT_EQ(first->text[0], '\0');
    EXPECT_EQ(first->code, 0);
    EXPECT_EQ(first->percent, 0);
    EXPECT_EQ(ctx->readIndex, 1u);
    EXPECT_EQ(PRRFlshGetProg(ctx.get()), &ctx->progress[1]);
    EXPECT_EQ(ctx->writeIndex, 0u);
}

TEST_F(ProgressRing, TheThousandthRecordTakesSlot999AndTheNextSlot0)
{
    // `PRR_RING_SIZE` writes fill the ring once and bring the write index back to 0.
    for (int n = 0; n < PRR_RING_SIZE; ++n) {
        report(*ctx, 0, "record %d", n);
    }
    EXPECT_EQ(ctx->writeIndex, 0u);
    EXPECT_STREQ(ctx->progress[999].text, "record 999");
    report(*ctx, 0, "record %d", 1000);
    EXPECT_STREQ(ctx->progress[0].text, "record 1000");
    EXPECT_EQ(ctx->writeIndex, 1u);
    // Every written record posts one notice: 1000 plus the extra one makes 1001.
    EXPECT_EQ(target.posts, PRR_RING_SIZE + 1);

    // The reader wraps the same way.
    ctx->readIndex = 999;
    EXPECT_EQ(PRRFlshGetProg(ctx.get()), &ctx->progress[999]);
    EXPECT_EQ(PRRFlshGetProg(ctx.get()), &ctx->progress[0]);
    EXPECT_EQ(ctx->readIndex, 1u);
}

TEST_F(ProgressRing, RecordsCarryPhaseCodeClampedPercentAndScale)
{
    // Percent above 100 (150, 101) is stored as 100; scale is stored as given, 0 included.
    const struct {
        int phase, code, percent, scale, storedPercent;
    } cases[] = {
        {PRR_PHASE_PROGRAM, 0, 150, 100, 100},
        {PRR_PHASE_PROGRAM, 0, 101, 100, 100},
        {PRR_PHASE_VERIFY, 0, 100, 100, 100},
        {PRR_PHASE_BLANK, 0, 0, 100, 0},
        {PRR_PHASE_CONNECT, PRR_ERR_SEQUENCE, 40, 0, 40},
    };
    for (const auto& c : cases) {
        ctx->phase = c.phase;
        // The slot is taken before writing, because the write moves the index on.
        uint32_t slot = ctx->writeIndex;
        writeProgress(*ctx, c.code, c.percent, c.scale, "p%d", c.percent);
        const ProgressRecord& r = ctx->progress[slot];
        EXPECT_EQ(r.phase, c.phase);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.percent, c.storedPercent);
        EXPECT_EQ(r.scale, c.scale);
        EXPECT_EQ(std::string(r.text), "p" + std::to_string(c.percent));
    }
    // One notice per record, each with the context's message number.
    EXPECT_EQ(target.posts, 5);
    EXPECT_EQ(target.lastMessage, PRR_NOTIFY_FLASH);
}

TEST_F(ProgressRing, LongTextsAreCutTo255Characters)
{
    std::string longText(400, 'x');
    // 400 characters in, the first 255 kept.
    report(*ctx, 0, "%s", longText.c_str());
    EXPECT_EQ(std::strlen(ctx->progress[0].text), 255u);
    EXPECT_EQ(std::string(ctx->progress[0].text), longText.substr(0, 255));
}

TEST_F(ProgressRing, ErrorRecordsCarryTheTableText)
{
    // An error record takes its text from the table and is stored as complete: percent 100 of
    // scale 100.
    writeErrorRecord(*ctx, PRR_ERR_NOT_CONNECTED);
    EXPECT_STREQ(ctx->progress[0].text, "ERROR: Not connect to device, please retry reset!");
    EXPECT_EQ(ctx->progress[0].code, PRR_ERR_NOT_CONNECTED);
    EXPECT_EQ(ctx->progress[0].percent, 100);
    EXPECT_EQ(ctx->progress[0].scale, 100);
}

// Codes 25 and 26 and an unknown code such as -1 give an empty text instead of a message.
TEST(ErrorTable, TextsByCode)
{
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {0, "No ERROR."},
        {1, "ERROR: Not Initialized!"},
        {5, "ERROR: Sequence error!"},
        {6, "ERROR: Can not ABORT, now!"},
        {9, "ERROR: COM port open error!"},
        {14, "ERROR: Not connect to device, please retry reset!"},
        {15, "ERROR: This device is not supporting this function!"},
        {17, "ERROR: Address of HEX & Setting is not correct error!"},
        {23, "ERROR: Time-Out Error of read from device!"},
        {24, "ERROR: COM port read error!"},
        {25, ""}, // protect error: its sequence writes its own record
        {26, ""},
        {-1, ""},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(errorText(c.code), c.text) << c.code;
    }
}

TEST_F(ProgressRing, SilentFlagSuppressesRecordsButNotTheConnectResult)
{
    ctx->phase = PRR_PHASE_CONNECT;
    const uint8_t signature[] = {0x10, 0x7F, 0x04, 0xFE, 0x55};
    // Five bytes go into the context; the result record is checked for only the first four.
    std::memcpy(ctx->signature, signature, sizeof signature);
    std::strcpy(ctx->deviceName, "KT7F0032");
    ctx->versionWord = 0x0302;
    ctx->firmwareVersion = 0x0123;

    setSilentFlag(true);
    EXPECT_TRUE(silentFlag());
    // Under the silent flag, neither a plain report nor an error record takes a slot or posts a
    // notice.
    report(*ctx, 10, "hidden");
    writeErrorRecord(*ctx, PRR_ERR_VERSION);
    EXPECT_EQ(ctx->writeIndex, 0u);
    EXPECT_EQ(target.posts, 0);

    ctx->phase = PRR_PHASE_SIGREAD; // the result record is phase 0 whatever runs
    // The connect result is written and posted even while silent.
    writeConnectResult(*ctx);
    setSilentFlag(false);
    EXPECT_EQ(ctx->writeIndex, 1u);
    EXPECT_EQ(target.posts, 1);
    const ProgressRecord& r = ctx->progress[0];
    EXPECT_EQ(r.phase, PRR_PHASE_CONNECT);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.percent, 100);
    EXPECT_EQ(r.scale, 100);
    EXPECT_EQ(r.text[0], '\0');
    EXPECT_EQ(0, std::memcmp(r.signatureBytes, signature, 4));
    EXPECT_STREQ(r.deviceName, "KT7F0032");
    // The record holds the version word and the firmware version twice each, both copies the same
    // context value.
    EXPECT_EQ(r.versionWord[0], 0x0302);
    EXPECT_EQ(r.versionWord[1], 0x0302);
    EXPECT_EQ(r.firmwareVersion[0], 0x0123);
    EXPECT_EQ(r.firmwareVersion[1], 0x0123);

    // With the flag cleared, reports resume in the next free slot, 1.
    report(*ctx, 10, "shown");
    EXPECT_STREQ(ctx->progress[1].text, "shown");
}

// A slot is written whole: a record that reuses the slot of an old connect
// result carries none of its device fields.
TEST_F(ProgressRing, AReusedSlotKeepsNothingOfItsOldRecord)
{
    // Device fields are set on the context so the connect result fills them into slot 0 first.
    std::strcpy(ctx->deviceName, "OLDNAME");
    ctx->signature[0] = 0x10;
    writeConnectResult(*ctx);
    // Rewinding the writer makes the next report reuse that slot.
    ctx->writeIndex = 0;
    report(*ctx, 5, "new");
    EXPECT_STREQ(ctx->progress[0].text, "new");
    EXPECT_EQ(ctx->progress[0].deviceName[0], '\0');
    EXPECT_EQ(ctx->progress[0].signatureBytes[0], 0);
}

TEST_F(ProgressRing, NoNoticeWithoutATarget)
{
    // Without a target the record is still written; only the notice is skipped.
    ctx->notifyWindow = nullptr;
    report(*ctx, 0, "quiet");
    EXPECT_STREQ(ctx->progress[0].text, "quiet");
    EXPECT_EQ(target.posts, 0);
}

} // namespace
} // namespace torv
