/*
 * Formats a system-clock time as UTC text in ISO 8601 form with three millisecond digits and a
 * trailing Z.
 */
#include "platform/time_stamp.h"

#include <cstdio>
#include <ctime>

namespace torv::platform {

std::string isoTime(std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    auto since = when.time_since_epoch();
    // floor keeps millis non-negative for times before the epoch: 1.5 s before it gives -2 s and
    // 500 ms.
    auto secs = floor<seconds>(since);
    auto millis = duration_cast<milliseconds>(since - secs).count();
    std::time_t whole = secs.count();
    std::tm utc{};
    gmtime_r(&whole, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    return text;
}

} // namespace torv::platform
