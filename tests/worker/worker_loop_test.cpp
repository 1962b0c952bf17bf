// The worker frame on sequences driven by the test: dispatch, refusal of a
// command while a sequence runs, abort, close, the connect's move to the next
// communication entry, error records and the return to idle.
#include "control/core/progress.h"
#include "platform/tick_count.h"
#include "tests/support/temp_dir.h"
#include "tests/worker/worker_harness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>

#include <filesystem>
#include <thread>

namespace torv::test {
namespace {

// The refusal record must carry exactly this text; waitForText matches it in full.
const char* const kSequenceError = "ERROR: sequence error, please Aborted current sequence.";

// Keeps, in order, every record whose code is not PRR_OK.
std::vector<ProgressRecord> errorRecords(const std::vector<ProgressRecord>& records)
{
    std::vector<ProgressRecord> out;
    for (const auto& r : records) {
        if (r.code != PRR_OK) {
            out.push_back(r);
        }
    }
    return out;
}

TEST(WorkerLoop, CommandWhileASequenceRunsIsRefusedAndTheSequenceGoesOn)
{
    HeldSequence held;
    WorkerHarness h(held.table());
    RangeSelection first{PRR_RANGE_BLOCK, 3, 4, 0};
    uint32_t before = h.idle();
    // The held blank sequence takes blocks 3..4, a null PRM and wholeDevice 0; it stays in its
    // step until release().
    ASSERT_EQ(PRRFlshBlnk(h.ctx(), nullptr, &first, 0), 0);
    ASSERT_TRUE(held.waitStarted());

    RangeSelection second{PRR_RANGE_BLOCK, 9, 9, 0};
    // Posted while the blank sequence is still polling, so the worker must refuse it rather than
    // start it.
    ASSERT_EQ(PRRFlshProg(h.ctx(), nullptr, &second, nullptr, 0), 0);
    ASSERT_TRUE(h.waitForText(kSequenceError));
    // Taken at the refusal, so the later check proves the held sequence kept being polled
    // afterwards.
    int pollsAtRefusal = held.polls();
    EXPECT_EQ(h.idle(), before) << "the refused command must not end the running sequence";

    held.release();
    ASSERT_TRUE(h.waitIdleAfter(before));
    EXPECT_EQ(h.idle(), before + 1);
    EXPECT_GT(held.polls(), pollsAtRefusal);
    // The step still sees block 3; the refused program command's block 9 never replaced it.
    EXPECT_EQ(held.seenStartBlock.load(), 3u) << "the refused command's range reached the running sequence";

    auto records = h.records();
    EXPECT_EQ(textsOf(records), (std::vector<std::string>{"started", kSequenceError, "done"}));
    const ProgressRecord& refusal = records[1];
    EXPECT_EQ(refusal.code, PRR_ERR_SEQUENCE);
    EXPECT_EQ(refusal.percent, 0);
    EXPECT_EQ(refusal.scale, 0);
    // The refusal record carries the phase of the running sequence and zero percent and scale.
    EXPECT_EQ(refusal.phase, PRR_PHASE_BLANK);
    EXPECT_EQ(records[2].code, 0);
    // The "done" record from HeldSequence's own report has scale 100 and code 0.
    EXPECT_EQ(records[2].scale, 100);
    EXPECT_EQ(h.ctx()->phase, PRR_PHASE_IDLE);
}

TEST(WorkerLoop, TheNextCommandGetsItsOwnParametersNotThoseOfARefusedOne)
{
    HeldSequence held;
    WorkerHarness h(held.table());
    RangeSelection first{PRR_RANGE_BLOCK, 1, 1, 0};
    uint32_t before = h.idle();
    PRRFlshBlnk(h.ctx(), nullptr, &first, 0);
    ASSERT_TRUE(held.waitStarted());
    RangeSelection refused{PRR_RANGE_BLOCK, 7, 7, 0};
    // The refused erase carries block 7; the next command must not inherit it.
    PRRFlshErase(h.ctx(), nullptr, &refused, 0);
    ASSERT_TRUE(h.waitForText(kSequenceError));
    held.release();
    ASSERT_TRUE(h.waitIdleAfter(before));

    RangeSelection next{PRR_RANGE_BLOCK, 12, 13, 0};
    // The 1 passed as the last argument is expected to appear as wholeDevice in the context.
    h.run([&] { PRRFlshVerify(h.ctx(), nullptr, &next, nullptr, 1); });
    EXPECT_EQ(held.seenStartBlock.load(), 12u);
    EXPECT_EQ(h.ctx()->range.endBlock, 13u);
    EXPECT_EQ(h.ctx()->wholeDevice, 1);
}

TEST(WorkerLoop, OptionsSetDuringASequenceApplyToTheNextCommand)
{
    HeldSequence held;
    WorkerHarness h(held.table());
    DeviceSetup setup{};
    setup.commandOptions = PRR_OPT_VERIFY;
    uint32_t before = h.idle();
    PRRFlshReset(h.ctx(), &setup, nullptr);
    ASSERT_TRUE(held.waitStarted());
    // 0x100 lies above the low 8 bits and is dropped, so only the checksum option remains, pending
    // until the next command.
    PRRFlshCmdOpt(h.ctx(), 0x100 | PRR_OPT_CHECKSUM); // only the low 8 bits count
    std::this_thread::sleep_for(30ms);                // some polls with the new options pending
    held.release();
    ASSERT_TRUE(h.waitIdleAfter(before));
    // The running sequence keeps the options handed over by the reset; the option change does not
    // reach it.
    EXPECT_EQ(held.seenOptions.load(), PRR_OPT_VERIFY);

    h.run([&] { PRRFlshBlnk(h.ctx(), nullptr, nullptr, 0); });
    // The next command picks up the pending checksum option.
    EXPECT_EQ(held.seenOptions.load(), PRR_OPT_CHECKSUM);
}

TEST(WorkerLoop, AbortWhileRunningEndsTheSequenceAtTheNextPoll)
{
    HeldSequence held(PRR_PHASE_PROGRAM);
    WorkerHarness h(held.table());
    uint32_t before = h.idle();
    PRRFlshProg(h.ctx(), nullptr, nullptr, nullptr, 0);
    ASSERT_TRUE(held.waitStarted());
    // The abort arrives while the program sequence is held, so it is handled at the step's next
    // poll.
    PRRFlshAbort(h.ctx(), nullptr);
    ASSERT_TRUE(h.waitIdleAfter(before));
    int polls = held.polls();

    auto records = h.records();
    // No "done" record appears because the sequence was never released; the abort writes its own
    // record in place of the step's.
    EXPECT_EQ(textsOf(records), (std::vector<std::string>{"started", "Sequence Aborted."}));
    EXPECT_EQ(records.back().percent, 100);
    EXPECT_EQ(records.back().code, 0);
    EXPECT_EQ(records.back().phase, PRR_PHASE_IDLE);
    // The abort flag is cleared once the abort has been handled, so it does not end the next
    // sequence.
    EXPECT_EQ(h.ctx()->abortRequested, 0);
    EXPECT_EQ(h.ctx()->step, 0);
    EXPECT_EQ(h.ctx()->phase, PRR_PHASE_IDLE);

    // The aborted sequence is not polled again.
    h.run([&] { PRRFlshAbort(h.ctx(), nullptr); });
    // The second abort finds the worker idle, and the step count does not grow.
    EXPECT_EQ(held.polls(), polls);
}

TEST(WorkerLoop, AbortWhileIdleWritesOnlyAbortOk)
{
    HeldSequence held;
    WorkerHarness h(held.table());
    auto records = h.run([&] { EXPECT_EQ(PRRFlshAbort(h.ctx(), nullptr), 0); });
    ASSERT_EQ(records.size(), 1u);
    EXPECT_STREQ(records[0].text, "ABORT ok.");
    EXPECT_EQ(records[0].percent, 100);
    EXPECT_EQ(records[0].code, 0);
    EXPECT_EQ(records[0].phase, PRR_PHASE_IDLE);
    // An abort while idle never calls the start or step routine.
    EXPECT_EQ(held.polls(), 0);
}

TEST(WorkerLoop, MessagesThatStartNothingStillEndTheirChain)
{
    HeldSequence held;
    WorkerHarness h(held.table());
    // Raw message codes that start no sequence. Each must still raise the idle count, or run would
    // time out.
    for (uint32_t code : {1124u, 1136u, 1137u, 1138u, 1140u}) {
        SCOPED_TRACE(code);
        // Posted straight into the runtime's queue, bypassing the exported API.
        auto records = h.run([&] { h.rt().queue.post({code, 0, 0}); });
        EXPECT_TRUE(records.empty());
    }
    // A zero wait only reports whether start ever ran, which it must not have.
    EXPECT_FALSE(held.waitStarted(0ms));
}

TEST(WorkerLoop, TheWorkerSleepsBetweenPollsInsteadOfSpinning)
{
    HeldSequence held;
    // With a 50 ms gap, 300 ms allows about six polls; the bound of 40 leaves room for slow
    // schedulers.
    held.pollGapMs = 50;
    WorkerHarness h(held.table());
    uint32_t before = h.idle();
    PRRFlshBlnk(h.ctx(), nullptr, nullptr, 0);
    ASSERT_TRUE(held.waitStarted());
    std::this_thread::sleep_for(300ms);
    int polls = held.polls();
    held.release();
    ASSERT_TRUE(h.waitIdleAfter(before));
    // About 6 polls in 300 ms; a spinning worker makes thousands.
    EXPECT_GE(polls, 1);
    EXPECT_LE(polls, 40);
}

TEST(WorkerLoop, AMessageWakesAWorkerThatWaitsForADeadline)
{
    HeldSequence held;
    // A 60-second gap means that only the posted abort can wake the worker before the 10-second
    // check.
    held.pollGapMs = 60000;
    WorkerHarness h(held.table());
    uint32_t before = h.idle();
    PRRFlshBlnk(h.ctx(), nullptr, nullptr, 0);
    ASSERT_TRUE(held.waitStarted());
    auto start = std::chrono::steady_clock::now();
    PRRFlshAbort(h.ctx(), nullptr);
    ASSERT_TRUE(h.waitIdleAfter(before, 20s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    // A zero timeout, because the aborted record must already be stored once idle has been
    // reached.
    EXPECT_TRUE(h.waitForText("Sequence Aborted.", 0ms));
}

// Close must end a worker at once, whether it sleeps until a poll deadline or
// inside a start or step routine's own wait.
TEST(WorkerLoop, CloseWhileRunningIsPromptAndWritesNothingMore)
{
    // The three places a worker can block: sleeping until its poll deadline, in sleepMs inside the
    // step, and in sleepMs inside start.
    enum class Wait { PollDeadline, InsideStep, InsideStart };
    for (Wait wait : {Wait::PollDeadline, Wait::InsideStep, Wait::InsideStart}) {
        SCOPED_TRACE(static_cast<int>(wait));
        std::atomic<bool> inStep{false};
        SequenceTable table;
        table.start = [&](ContextRuntime& rt, uint32_t) {
            if (wait == Wait::InsideStart) {
                inStep = true;
                // sleepMs returns false when it is cut short, here by close, and the routine then
                // returns PRR_ERR_PORT_READ.
                if (!sleepMs(rt, 60000)) {
                    return int{PRR_ERR_PORT_READ};
                }
            }
            rt.context.phase = PRR_PHASE_VERIFY;
            rt.context.step = 1;
            return 0;
        };
        table.step = [&](ContextRuntime& rt, int32_t, bool) {
            inStep = true;
            if (wait == Wait::PollDeadline) {
                waitedSince(rt, platform::tickCount(), 60000);
                return 0;
            }
            return sleepMs(rt, 60000) ? 0 : int{PRR_ERR_PORT_READ};
        };
        WorkerHarness h(table);
        PRRFlshVerify(h.ctx(), nullptr, nullptr, nullptr, 0);
        // Spin until the chosen routine is entered; the extra 20 ms lets it actually reach its
        // wait.
        while (!inStep) {
            std::this_thread::sleep_for(1ms);
        }
        std::this_thread::sleep_for(20ms);
        auto start = std::chrono::steady_clock::now();
        h.close();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
        // Even though the woken routine returned an error code, close produces no record for it.
        EXPECT_TRUE(h.records().empty()) << textsOf(h.records()).front();
    }
}

// startCode and stepCode are what the routines return; texts and codes are the expected records in
// order.
struct FailureCase {
    const char* name;
    int startCode;
    int stepCode;
    std::vector<std::string> texts;
    std::vector<int> codes;
};

// A failed start or step gets one error record with the table text; a
// protect error (PRR_ERR_PROTECT) has written its own record and gets none.
TEST(WorkerLoop, FailuresEndTheSequenceWithOneErrorRecord)
{
    // Trace of "step 18": start succeeds, the step reports "step" with code 0, then returns
    // PRR_ERR_WRITE, and the worker adds the table's write-error text with code 18.
    const FailureCase cases[] = {
        {"start 14", PRR_ERR_NOT_CONNECTED, 0, {"ERROR: Not connect to device, please retry reset!"}, {14}},
        {"start 25", PRR_ERR_PROTECT, 0, {"Protect error (0x10) due to Security Setting."}, {25}},
        {"step 18", 0, PRR_ERR_WRITE, {"step", "ERROR: Flash write error!"}, {0, 18}},
        {"step 25", 0, PRR_ERR_PROTECT, {"Protect error (0x10) due to Security Setting."}, {25}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> polls{0};
        SequenceTable table;
        table.start = [&](ContextRuntime& rt, uint32_t) {
            if (c.startCode == PRR_ERR_PROTECT) {
                // A protect failure writes its own record before returning, and the worker adds
                // none of its own.
                writeProgress(rt.context, PRR_ERR_PROTECT, 100, 100,
                              "Protect error (0x10) due to Security Setting.");
            }
            if (c.startCode != 0) {
                return c.startCode;
            }
            rt.context.phase = PRR_PHASE_PROGRAM;
            rt.context.step = 1;
            // Set here so the test can check that the worker clears standalone when the sequence
            // ends.
            rt.context.standalone = 1;
            return 0;
        };
        table.step = [&](ContextRuntime& rt, int32_t, bool) {
            ++polls;
            if (c.stepCode == PRR_ERR_PROTECT) {
                writeProgress(rt.context, PRR_ERR_PROTECT, 100, 100,
                              "Protect error (0x10) due to Security Setting.");
            } else {
                report(rt.context, 50, "step");
            }
            return c.stepCode;
        };
        WorkerHarness h(table);
        auto records = h.run([&] { PRRFlshProg(h.ctx(), nullptr, nullptr, nullptr, 0); });
        EXPECT_EQ(textsOf(records), c.texts);
        std::vector<int> codes;
        for (const auto& r : records) {
            codes.push_back(r.code);
        }
        EXPECT_EQ(codes, c.codes);
        for (const auto& e : errorRecords(records)) {
            // Every error record, whether written by the worker or by the routine, is at 100
            // percent on a scale of 100.
            EXPECT_EQ(e.percent, 100);
            EXPECT_EQ(e.scale, 100);
        }
        // A failed start means the step is never polled; a failed step is polled exactly once.
        EXPECT_EQ(polls.load(), c.startCode != 0 ? 0 : 1);
        EXPECT_EQ(h.ctx()->phase, PRR_PHASE_IDLE);
        EXPECT_EQ(h.ctx()->step, 0);
        EXPECT_EQ(h.ctx()->standalone, 0);
    }
}

// entryCount is copied into the PRM; startEntries are the entry indexes expected at each start
// call; codes are the expected error codes.
struct EntryCase {
    const char* name;
    int32_t entryCount;
    int respondingEntry; // the entry whose connect does not time out; -1 none
    int failingReopen;   // the start call (0-based) that fails with 9; -1 none
    std::vector<int32_t> startEntries;
    std::vector<int> codes;
};

// A connect that times out (PRR_ERR_READ_TIMEOUT) moves on to the next communication entry:
// close, start again with it, and poll at once.
TEST(WorkerLoop, ConnectTimeOutTriesTheNextCommunicationEntry)
{
    // For "second entry answers": entry 0's step returns a time-out, the worker starts again with
    // entry 1, whose step ends with 0, so no error record appears. For a count of 50, only entries
    // 0..7 are tried, so the worker caps the walk at 8 entries.
    const EntryCase cases[] = {
        {"second entry answers", 2, 1, -1, {0, 1}, {}},
        {"no entry left", 1, -1, -1, {0}, {23}},
        {"all three time out", 3, -1, -1, {0, 1, 2}, {23}},
        {"entry count beyond the table is bounded", 50, -1, -1, {0, 1, 2, 3, 4, 5, 6, 7}, {23}},
        {"reopen fails", 3, -1, 1, {0, 1}, {9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::mutex m;
        std::vector<int32_t> startEntries;
        SequenceTable table;
        table.start = [&](ContextRuntime& rt, uint32_t message) {
            EXPECT_EQ(message, uint32_t{PRR_MSG_RESET});
            std::lock_guard lock(m);
            startEntries.push_back(rt.context.entryIndex);
            // size()-1 is the 0-based number of this start call. Returning PRR_ERR_PORT_OPEN at
            // that call ends the walk with an error record of code 9.
            if (static_cast<int>(startEntries.size()) - 1 == c.failingReopen) {
                return int{PRR_ERR_PORT_OPEN};
            }
            rt.context.phase = PRR_PHASE_CONNECT;
            rt.context.step = 1;
            return 0;
        };
        table.step = [&](ContextRuntime& rt, int32_t phase, bool) {
            EXPECT_EQ(phase, PRR_PHASE_CONNECT);
            // Every entry but the responding one times out, which drives the worker on to the next
            // entry.
            if (rt.context.entryIndex != c.respondingEntry) {
                return int{PRR_ERR_READ_TIMEOUT};
            }
            rt.context.step = 0;
            return 0;
        };
        WorkerHarness h(table);
        auto prm = std::make_unique<PrmRecord>();
        prm->entryCount = c.entryCount;
        // A reset with no setup but with a PRM, so the worker reads entryCount from the PRM.
        auto records = h.run([&] { PRRFlshReset(h.ctx(), nullptr, prm.get()); });
        std::vector<int> codes;
        for (const auto& r : errorRecords(records)) {
            codes.push_back(r.code);
        }
        EXPECT_EQ(codes, c.codes);
        std::lock_guard lock(m);
        EXPECT_EQ(startEntries, c.startEntries);
    }
}

// Verify and checksum of the application's own set `standalone` for their
// start; only the get-security request runs silently and tells the
// signature-read step so.
TEST(WorkerLoop, DispatchFlagsByMessage)
{
    struct Seen {
        uint32_t message;
        int standalone;
        bool silentInStart;
        bool getSecurity;
    };
    std::mutex m;
    std::vector<Seen> seen;
    SequenceTable table;
    table.start = [&](ContextRuntime& rt, uint32_t message) {
        std::lock_guard lock(m);
        // silentFlag() is sampled inside start, where the silent mode of a get-security request is
        // in force.
        seen.push_back({message, rt.context.standalone, silentFlag(), false});
        report(rt.context, 0, "start %u", message);
        // Both signature-read requests go into the sigread phase; the step's third argument tells
        // them apart.
        rt.context.phase = message == PRR_MSG_SIGREAD || message == PRR_MSG_GET_SECURITY ? PRR_PHASE_SIGREAD
                                                                                         : PRR_PHASE_BLANK;
        rt.context.step = 1;
        return 0;
    };
    table.step = [&](ContextRuntime& rt, int32_t, bool getSecurity) {
        {
            std::lock_guard lock(m);
            seen.back().getSecurity = getSecurity;
        }
        rt.context.step = 0;
        return 0;
    };
    WorkerHarness h(table);
    const struct {
        std::function<void()> post;
        uint32_t message;
        int standalone;
        bool silent;
        bool getSecurity;
    } cases[] = {
        {[&] { PRRFlshVerify(h.ctx(), nullptr, nullptr, nullptr, 0); }, PRR_MSG_VERIFY, 1, false, false},
        {[&] { PRRFlshChecksum(h.ctx(), nullptr, nullptr, nullptr); }, PRR_MSG_CHECKSUM, 1, false, false},
        {[&] { PRRFlshProg(h.ctx(), nullptr, nullptr, nullptr, 0); }, PRR_MSG_PROGRAM, 0, false, false},
        {[&] { PRRFlshEPV(h.ctx(), nullptr, nullptr, nullptr, 0); }, PRR_MSG_EPV, 0, false, false},
        {[&] { PRRFlshErase(h.ctx(), nullptr, nullptr, 0); }, PRR_MSG_ERASE, 0, false, false},
        {[&] { PRRFlshSecurity(h.ctx(), nullptr, 1, 2); }, PRR_MSG_SECURITY, 0, false, false},
        {[&] { PRRFlshSigread(h.ctx(), nullptr); }, PRR_MSG_SIGREAD, 0, false, false},
        {[&] { PRRGetSecurity(h.ctx(), nullptr); }, PRR_MSG_GET_SECURITY, 0, true, true},
        {[&] { PRRFlshSigread(h.ctx(), nullptr); }, PRR_MSG_SIGREAD, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        auto records = h.run(c.post);
        std::lock_guard lock(m);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back().message, c.message);
        EXPECT_EQ(seen.back().standalone, c.standalone);
        EXPECT_EQ(seen.back().silentInStart, c.silent);
        EXPECT_EQ(seen.back().getSecurity, c.getSecurity);
        // The silent start's record is suppressed; every other start's shows.
        EXPECT_EQ(records.size(), c.silent ? 0u : 1u);
        // standalone and the silent flag are both reset once the chain ends, whatever the message
        // set.
        EXPECT_EQ(h.ctx()->standalone, 0);
        EXPECT_FALSE(silentFlag());
    }
}

TEST(WorkerLoop, AFailedSilentStartStillReportsItsError)
{
    SequenceTable table;
    // A start that fails while silent still gets its error record; only its ordinary reports are
    // suppressed.
    table.start = [](ContextRuntime&, uint32_t) { return int{PRR_ERR_NOT_CONNECTED}; };
    table.step = [](ContextRuntime&, int32_t, bool) { return 0; };
    WorkerHarness h(table);
    auto records = h.run([&] { PRRGetSecurity(h.ctx(), nullptr); });
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].code, PRR_ERR_NOT_CONNECTED);
}

// PRRFlshReset hands over the setup, the security byte built from the
// security flags, the options, and a reset of the entry index.
TEST(WorkerLoop, ResetCopiesTheSetupAndStartsFromTheFirstEntry)
{
    struct Seen {
        DeviceSetup setup;
        uint8_t securityByte;
        uint8_t options;
        int32_t entryIndex;
    } seen{};
    SequenceTable table;
    table.start = [&](ContextRuntime& rt, uint32_t message) {
        if (message == PRR_MSG_RESET) {
            seen = {rt.context.setup, rt.context.securityByte, rt.context.options, rt.context.entryIndex};
        }
        // Every start sets index 5. The first run shows that a sigread keeps it, and the later
        // reset must set it back to 0 before its start.
        rt.context.entryIndex = 5; // as a connect that matched entry 5
        return 0;
    };
    table.step = [](ContextRuntime&, int32_t, bool) { return 0; };
    WorkerHarness h(table);
    h.run([&] { PRRFlshSigread(h.ctx(), nullptr); });
    EXPECT_EQ(h.ctx()->entryIndex, 5);

    DeviceSetup setup{};
    setup.frequency = 8.0;
    setup.multiplyRate = 2.5;
    setup.port = 4;
    setup.commandOptions = PRR_OPT_BLANK_BEFORE_ERASE | PRR_OPT_SECURITY;
    setup.securityFlags = PRR_SEC_DISABLE_CHIP_ERASE | PRR_SEC_DISABLE_BOOT_REWRITE;
    h.run([&] {
        PRRFlshReset(h.ctx(), &setup, nullptr);
        // Changed after the call returns; the start must still see port 4.
        setup.port = 99; // the caller's later changes do not reach the context
    });
    EXPECT_EQ(seen.setup.port, 4);
    EXPECT_EQ(seen.setup.frequency, 8.0);
    EXPECT_EQ(seen.setup.multiplyRate, 2.5);
    // The security byte the reset builds from these two security flags.
    EXPECT_EQ(seen.securityByte, 0xEE);
    EXPECT_EQ(seen.options, PRR_OPT_BLANK_BEFORE_ERASE | PRR_OPT_SECURITY);
    EXPECT_EQ(seen.entryIndex, 0);
}

// The context works on its own copy of the PRM tables: the caller may free
// its record right after the call.
TEST(WorkerLoop, PrmTablesAreCopiedSoTheCallerMayFreeThem)
{
    std::vector<RangeEntry> seenBlocks;
    std::vector<RangeEntry> seenAreas;
    SequenceTable table;
    table.start = [&](ContextRuntime& rt, uint32_t) {
        const PrmRecord& prm = rt.context.prm;
        // Read inside start, after the caller's buffers have already been freed.
        seenBlocks.assign(prm.blockTable, prm.blockTable + prm.blockCount);
        seenAreas.assign(prm.areaTable, prm.areaTable + prm.areaCount);
        return 0;
    };
    table.step = [](ContextRuntime&, int32_t, bool) { return 0; };
    WorkerHarness h(table);
    h.run([&] {
        auto prm = std::make_unique<PrmRecord>();
        auto blocks = std::make_unique<RangeEntry[]>(3);
        auto areas = std::make_unique<RangeEntry[]>(1);
        for (uint16_t i = 0; i < 3; ++i) {
            // Block i spans i*0x400 to i*0x400+0x3FF, so block 2 spans 0x800 to 0xBFF.
            blocks[i] = {i, i * 0x400u, i * 0x400u + 0x3FF};
        }
        areas[0] = {0, 0, 0xBFF};
        prm->blockCount = 3;
        prm->blockTable = blocks.get();
        prm->areaCount = 1;
        prm->areaTable = areas.get();
        // The posting lambda returns, freeing prm, blocks and areas, before run starts waiting for
        // idle.
        PRRFlshBlnk(h.ctx(), prm.get(), nullptr, 0);
        // prm, blocks and areas are freed here, before the worker reads them
    });
    ASSERT_EQ(seenBlocks.size(), 3u);
    EXPECT_EQ(seenBlocks[2].start, 0x800u);
    EXPECT_EQ(seenBlocks[2].end, 0xBFFu);
    ASSERT_EQ(seenAreas.size(), 1u);
    EXPECT_EQ(seenAreas[0].end, 0xBFFu);
}

// Every notice belongs to one record of its own context, in order, while
// many contexts write at once.
TEST(WorkerLoop, ManyContextsReportAtOnce)
{
    constexpr int kContexts = 6;
    constexpr int kRecords = 300;
    SequenceTable table;
    table.start = [](ContextRuntime& rt, uint32_t) {
        rt.context.phase = PRR_PHASE_CHECKSUM;
        rt.context.step = 1;
        return 0;
    };
    table.step = [](ContextRuntime& rt, int32_t, bool) {
        // The step reports the context's label and the current step number. When step 300 has
        // reported, the increment gives 301, which is above kRecords, so step 0 ends the sequence
        // after exactly 300 records.
        report(rt.context, rt.context.step * 100 / kRecords, "%s %d", rt.context.label, rt.context.step);
        if (++rt.context.step > kRecords) {
            rt.context.step = 0;
        }
        return 0;
    };
    std::vector<std::unique_ptr<WorkerHarness>> harnesses;
    for (int i = 0; i < kContexts; ++i) {
        harnesses.push_back(std::make_unique<WorkerHarness>(table));
        // Each label is set before its command is posted, so every record names its own context.
        std::snprintf(harnesses.back()->ctx()->label, sizeof FlashContext::label, "ctx%d", i);
    }
    std::vector<uint32_t> before;
    for (auto& h : harnesses) {
        before.push_back(h->idle());
        PRRFlshChecksum(h->ctx(), nullptr, nullptr, nullptr);
    }
    for (int i = 0; i < kContexts; ++i) {
        auto& h = *harnesses[static_cast<size_t>(i)];
        ASSERT_TRUE(h.waitIdleAfter(before[static_cast<size_t>(i)], 60s));
        auto records = h.records();
        ASSERT_EQ(records.size(), size_t{kRecords});
        // Equal counts mean that every notice found a record, and none was merged with another or
        // lost.
        EXPECT_EQ(h.notices(), size_t{kRecords});
        for (int n = 0; n < kRecords; ++n) {
            EXPECT_EQ(std::string(records[static_cast<size_t>(n)].text),
                      "ctx" + std::to_string(i) + " " + std::to_string(n + 1));
        }
    }
}

// Opens a pseudo-terminal and publishes its slave as COM7 in a private port
// directory.
class PtyPort {
public:
    PtyPort()
    {
        // Opens a pseudo-terminal master; on any failure before the symlink, no port is published.
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
            return;
        }
        // The slave's path is published under the name COM7 in the temporary directory.
        std::filesystem::create_symlink(ptsname(master_), dir_.path() / "COM7");
        // Points TORV_PORT_DIR at that directory, overwriting any earlier value; the destructor
        // removes it again.
        setenv("TORV_PORT_DIR", dir_.path().c_str(), 1);
    }
    ~PtyPort()
    {
        unsetenv("TORV_PORT_DIR");
        if (master_ >= 0) {
            ::close(master_);
        }
    }
    [[nodiscard]] bool ok() const { return master_ >= 0; }

private:
    TempDir dir_;
    int master_ = -1;
};

// A connect leaves the port open; any later message that starts no sequence
// (here an abort while idle) closes it again.
TEST(WorkerLoop, APortLeftOpenByConnectIsClosedByTheNextIdleMessage)
{
    PtyPort pty;
    ASSERT_TRUE(pty.ok());
    SequenceTable table;
    table.start = [](ContextRuntime& rt, uint32_t) {
        // Opens the port numbered in the setup, here 7. Any failure code ends the start.
        if (int code = rt.link.open(rt.context.setup.port); code != PRR_OK) {
            return code;
        }
        rt.context.phase = PRR_PHASE_CONNECT;
        rt.context.step = 1;
        return 0;
    };
    table.step = [](ContextRuntime& rt, int32_t, bool) {
        rt.context.step = 0;
        return 0;
    };
    WorkerHarness h(table);
    DeviceSetup setup{};
    setup.port = 7;
    auto connect = h.run([&] { PRRFlshReset(h.ctx(), &setup, nullptr); });
    // A successful connect writes no records.
    ASSERT_TRUE(connect.empty()) << textsOf(connect).front();
    EXPECT_GE(h.ctx()->port, 0) << "a finished connect keeps its port";

    auto records = h.run([&] { PRRFlshAbort(h.ctx(), nullptr); });
    EXPECT_EQ(textsOf(records), (std::vector<std::string>{"ABORT ok."}));
    // The idle abort closes the port that the connect left open.
    EXPECT_EQ(h.ctx()->port, -1);
}

} // namespace
} // namespace torv::test
