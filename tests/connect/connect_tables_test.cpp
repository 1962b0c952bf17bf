// The sequence and data tables during connect: skip values, negative
// statuses with resends, exhausted retries and unexpected statuses.
#include "tests/connect/connect_helpers.h"

namespace torv::test {
namespace {

// Copies entry 0's sequence table, PRR_SEQUENCE_TABLE_SIZE bytes from the start of
// prm.sequenceTables[0], into a vector so it can be compared with what the simulator received; the
// tests here set up and connect with entry 0.
std::vector<uint8_t> prmSequenceTable(const PrmRecord& prm)
{
    return {prm.sequenceTables[0], prm.sequenceTables[0] + PRR_SEQUENCE_TABLE_SIZE};
}

// Same as prmSequenceTable for the data table: PRR_DATA_TABLE_SIZE bytes of entry 0, compared
// against the simulator's received data table.
std::vector<uint8_t> prmDataTable(const PrmRecord& prm)
{
    return {prm.dataTables[0], prm.dataTables[0] + PRR_DATA_TABLE_SIZE};
}

// The two flags go straight into entry 0's skipSequenceTable and skipDataTable; the suite runs all
// four combinations.
struct SkipCase {
    bool skipSequence;
    bool skipData;
};

class TableSkip : public ::testing::TestWithParam<SkipCase> {};

TEST_P(TableSkip, SkippedTablesAreNotSent)
{
    const SkipCase& c = GetParam();
    PrmSpec spec;
    spec.entries[0].skipSequenceTable = c.skipSequence;
    spec.entries[0].skipDataTable = c.skipData;
    ConnectFixture f(spec);
    ASSERT_TRUE(f.rig.started());

    auto records = f.connect();

    EXPECT_TRUE(errorCodes(records).empty()) << ::testing::PrintToString(texts(records));
    EXPECT_NE(connectResult(records), nullptr);
    // The reset, frequency, signature and version commands are always sent; 9E follows only when
    // the sequence table is not skipped, and 9F only when the data table is not, always in that
    // order.
    std::vector<uint8_t> expected{0x00, 0x90, 0xC0, 0xC5};
    if (!c.skipSequence) {
        expected.push_back(0x9E);
    }
    if (!c.skipData) {
        expected.push_back(0x9F);
    }
    EXPECT_EQ(commandCodes(f.rig.sim()), expected);
    // A skipped table's contents are not compared, since the simulator never received it.
    if (!c.skipSequence) {
        EXPECT_EQ(f.rig.sim().sequenceTable(), prmSequenceTable(*f.rig.prm()));
    }
    if (!c.skipData) {
        EXPECT_EQ(f.rig.sim().dataTable(), prmDataTable(*f.rig.prm()));
    }
}

INSTANTIATE_TEST_SUITE_P(Skips, TableSkip,
                         ::testing::Values(SkipCase{false, false}, SkipCase{true, false},
                                           SkipCase{false, true}, SkipCase{true, true}),
                         [](const auto& p) {
                             // The case name joins the two flags, so {true, false} becomes
                             // "SkipSequenceData" and {false, true} "SequenceSkipData".
                             return std::string(p.param.skipSequence ? "SkipSequence" : "Sequence") +
                                    (p.param.skipData ? "SkipData" : "Data");
                         });

// percent is the progress expected on the "retrying..." record: 70 while the sequence table is
// written, 80 while the data table is.
struct RetryCase {
    const char* name;
    uint8_t command;
    int frame; // sim::kCommandFrame for the command's own status
    int percent;
};

class TableRetry : public ::testing::TestWithParam<RetryCase> {};

// One negative status: "retrying..." once, the same frame (or command) again,
// and the table arrives whole.
TEST_P(TableRetry, OneNegativeStatusIsRetried)
{
    const RetryCase& c = GetParam();
    ConnectFixture f(PrmSpec{}, [&](sim::Options& o) {
        // count = 1 makes only the first matching answer negative (status 07), so the single
        // resend succeeds and the connect still ends with a result record.
        o.faults.push_back({.kind = sim::FaultKind::kNegativeStatus,
                            .command = c.command,
                            .frame = c.frame,
                            .count = 1,
                            .status = 0x07});
    });
    ASSERT_TRUE(f.rig.started());

    auto records = f.connect();

    EXPECT_TRUE(errorCodes(records).empty()) << ::testing::PrintToString(texts(records));
    EXPECT_NE(connectResult(records), nullptr);
    // Exactly one "retrying..." record is expected, and it carries code 0 because a retried status
    // is not an error.
    auto retrying = withText(records, "retrying...");
    ASSERT_EQ(retrying.size(), 1u) << ::testing::PrintToString(texts(records));
    EXPECT_EQ(retrying[0].percent, c.percent);
    EXPECT_EQ(retrying[0].code, 0);
    // A command retry sends the command again; a frame retry only the frame.
    EXPECT_EQ(countCommand(f.rig.sim(), c.command), c.frame == sim::kCommandFrame ? 2u : 1u);
    // Both tables must still match the PRM byte for byte, so the resend neither drops nor repeats
    // data.
    EXPECT_EQ(f.rig.sim().sequenceTable(), prmSequenceTable(*f.rig.prm()));
    EXPECT_EQ(f.rig.sim().dataTable(), prmDataTable(*f.rig.prm()));
}

// The data table cases cover frame 0 and frame 1, the sequence table cases only frame 0; the
// command cases fault the status of 9E or 9F itself.
INSTANTIATE_TEST_SUITE_P(Frames, TableRetry,
                         ::testing::Values(RetryCase{"SequenceCommand", 0x9E, sim::kCommandFrame, 70},
                                           RetryCase{"SequenceFrame", 0x9E, 0, 70},
                                           RetryCase{"DataCommand", 0x9F, sim::kCommandFrame, 80},
                                           RetryCase{"DataFirstFrame", 0x9F, 0, 80},
                                           RetryCase{"DataLastFrame", 0x9F, 1, 80}),
                         [](const auto& p) { return std::string(p.param.name); });

struct ExhaustedCase {
    const char* name;
    uint8_t command;
    int frame;
    // tail lists the final record texts in order; a frame fault adds a "Writing ... Table..."
    // record between "retrying..." and the limit records, a command fault does not.
    std::vector<std::string> tail; // the last records, in order
};

class TableRetriesExhausted : public ::testing::TestWithParam<ExhaustedCase> {};

TEST_P(TableRetriesExhausted, EndWithTheLimitRecordsAndCode12)
{
    const ExhaustedCase& c = GetParam();
    PrmSpec spec;
    // A limit of 2 against 10 negative answers forces the retries to run out; the limit is echoed
    // in the "retry count <2>" record.
    spec.entries[0].retries = 2;
    ConnectFixture f(spec, [&](sim::Options& o) {
        o.faults.push_back(
            {.kind = sim::FaultKind::kNegativeStatus, .command = c.command, .frame = c.frame, .count = 10});
    });
    ASSERT_TRUE(f.rig.started());

    auto records = f.connect();

    EXPECT_EQ(errorCodes(records), std::vector<int>{PRR_ERR_RETRY_OVER});
    EXPECT_EQ(connectResult(records), nullptr);
    auto all = texts(records);
    // Guards the iterator arithmetic below: all.end() minus tail.size() must not step before
    // all.begin().
    ASSERT_GE(all.size(), c.tail.size());
    EXPECT_EQ(std::vector<std::string>(all.end() - static_cast<std::ptrdiff_t>(c.tail.size()), all.end()),
              c.tail);
    // Even with a limit of 2 only one "retrying..." record appears, and the limit record is
    // reported at 100 percent.
    EXPECT_EQ(withText(records, "retrying...").size(), 1u);
    EXPECT_EQ(withText(records, "retry count <2>").at(0).percent, 100);
    EXPECT_FALSE(portOpen(f.session.ctx()));
}

INSTANTIATE_TEST_SUITE_P(Frames, TableRetriesExhausted,
                         ::testing::Values(ExhaustedCase{"SequenceCommand",
                                                         0x9E,
                                                         sim::kCommandFrame,
                                                         {"retrying...", "retry count <2>",
                                                          "ERROR: Retry status over!"}},
                                           ExhaustedCase{"SequenceFrame",
                                                         0x9E,
                                                         0,
                                                         {"retrying...", "Writing Sequence Table...",
                                                          "retry count <2>", "ERROR: Retry status over!"}},
                                           ExhaustedCase{"DataFirstFrame",
                                                         0x9F,
                                                         0,
                                                         {"retrying...", "Writing Data Table...",
                                                          "retry count <2>", "ERROR: Retry status over!"}},
                                           ExhaustedCase{"DataLastFrame",
                                                         0x9F,
                                                         1,
                                                         {"retrying...", "Writing Data Table2...",
                                                          "retry count <2>", "ERROR: Retry status over!"}}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ConnectTables, TheLimitRecordsCarryTheTablesPercent)
{
    PrmSpec spec;
    // With a limit of 1 the limit record reads "retry count <1>"; the retry and rewrite records of
    // data frame 1 stay at the data table's 80 percent.
    spec.entries[0].retries = 1;
    ConnectFixture f(spec, [](sim::Options& o) {
        o.faults.push_back(
            {.kind = sim::FaultKind::kNegativeStatus, .command = 0x9F, .frame = 1, .count = 5});
    });
    ASSERT_TRUE(f.rig.started());

    auto records = f.connect();

    EXPECT_EQ(errorCodes(records), std::vector<int>{PRR_ERR_RETRY_OVER});
    EXPECT_EQ(withText(records, "retrying...").at(0).percent, 80);
    EXPECT_EQ(withText(records, "Writing Data Table2...").at(0).percent, 80);
    EXPECT_EQ(withText(records, "retry count <1>").size(), 1u);
}

TEST(ConnectTables, UnlimitedRetriesResendWithoutRecords)
{
    PrmSpec spec;
    // 0xFFFF counts as unlimited: three negative answers on sequence frame 0 are resent with no
    // "retrying..." record, matching the reset command's behaviour.
    spec.entries[0].retries = 0xFFFF;
    ConnectFixture f(spec, [](sim::Options& o) {
        o.faults.push_back(
            {.kind = sim::FaultKind::kNegativeStatus, .command = 0x9E, .frame = 0, .count = 3});
    });
    ASSERT_TRUE(f.rig.started());

    auto records = f.connect();

    EXPECT_TRUE(errorCodes(records).empty()) << ::testing::PrintToString(texts(records));
    EXPECT_NE(connectResult(records), nullptr);
    EXPECT_FALSE(hasText(records, "retrying..."));
    EXPECT_EQ(f.rig.sim().sequenceTable(), prmSequenceTable(*f.rig.prm()));
}

TEST(ConnectTables, AnUnexpectedFrameStatusEndsWithCode13)
{
    ConnectFixture f(PrmSpec{}, [](sim::Options& o) {
        // An unexpected status (55) on a data frame is not retried, unlike the same status on the
        // reset command: the connect ends at once with PRR_ERR_ILLEGAL_STATUS and no result
        // record.
        o.faults.push_back(
            {.kind = sim::FaultKind::kWrongStatus, .command = 0x9F, .frame = 0, .count = 1, .status = 0x55});
    });
    ASSERT_TRUE(f.rig.started());

    auto records = f.connect();

    EXPECT_EQ(errorCodes(records), std::vector<int>{PRR_ERR_ILLEGAL_STATUS});
    EXPECT_EQ(connectResult(records), nullptr);
    EXPECT_FALSE(hasText(records, "retrying..."));
}

} // namespace
} // namespace torv::test
