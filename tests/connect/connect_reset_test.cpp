// The reset command during connect: it is sent again on any status but 06,
// without a "retrying..." record, until the entry's retry limit.
#include "tests/connect/connect_helpers.h"

namespace torv::test {
namespace {

struct ResetCase {
    const char* name;
    sim::FaultKind kind;
    uint8_t status;
    int refusals;      // answers other than 06 before the device accepts
    uint16_t retries;  // the entry's limit
    int code;          // the connect's result
    size_t resetsSent; // reset commands the device received
};

class ConnectReset : public ::testing::TestWithParam<ResetCase> {};

TEST_P(ConnectReset, RetriesWithoutTheRetryingRecord)
{
    const ResetCase& c = GetParam();
    PrmSpec spec;
    spec.entries[0].retries = c.retries;
    ConnectFixture f(spec, [&](sim::Options& o) {
        o.faults.push_back({.kind = c.kind, .command = 0x00, .count = c.refusals, .status = c.status});
    });
    ASSERT_TRUE(f.rig.started());

    auto records = f.connect();

    EXPECT_FALSE(hasText(records, "retrying..."));
    EXPECT_EQ(countCommand(f.rig.sim(), 0x00), c.resetsSent);
    if (c.code == PRR_OK) {
        EXPECT_TRUE(errorCodes(records).empty()) << ::testing::PrintToString(texts(records));
        EXPECT_NE(connectResult(records), nullptr);
        EXPECT_EQ(records.size(), 1u) << ::testing::PrintToString(texts(records));
    } else {
        EXPECT_EQ(texts(records), (std::vector<std::string>{"retry count <2>", "ERROR: Retry status over!"}));
        EXPECT_EQ(errorCodes(records), std::vector<int>{c.code});
        EXPECT_FALSE(portOpen(f.session.ctx()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, ConnectReset,
    ::testing::Values(
        ResetCase{"NegativeOnce", sim::FaultKind::kNegativeStatus, 0x15, 1, 3, 0, 2},
        ResetCase{"UnexpectedStatusIsRetriedToo", sim::FaultKind::kWrongStatus, 0x55, 1, 3, 0, 2},
        ResetCase{"UnlimitedIsNeverCounted", sim::FaultKind::kNegativeStatus, 0x07, 4, 0xFFFF, 0, 5},
        ResetCase{"LimitReached", sim::FaultKind::kNegativeStatus, 0x15, 5, 2, PRR_ERR_RETRY_OVER, 2}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace torv::test
