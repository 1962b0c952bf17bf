// ISO 8601 time stamps of log lines, frame traces and JSON objects.
#include "platform/time_stamp.h"

#include <gtest/gtest.h>

#include <regex>

namespace torv::platform {
namespace {

TEST(TimeStamp, UtcWithMilliseconds)
{
    using std::chrono::milliseconds;
    using std::chrono::system_clock;
    struct Case {
        long long ms; // since the epoch
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {1234567890123, "2009-02-13T23:31:30.123Z"},
        {951782400999, "2000-02-29T00:00:00.999Z"}, // a leap day
        {-1, "1969-12-31T23:59:59.999Z"},           // before the epoch: the millisecond is not negative
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isoTime(system_clock::time_point(milliseconds(c.ms))), c.text);
    }
}

TEST(TimeStamp, NowHasTheSameForm)
{
    static const std::regex kForm(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z)");
    EXPECT_TRUE(std::regex_match(isoTimeNow(), kForm));
}

} // namespace
} // namespace torv::platform
