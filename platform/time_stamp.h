// Wall-clock time stamps in ISO 8601 (UTC, milliseconds), for log lines,
// frame traces and JSON objects: "2026-03-01T09:15:02.481Z".
#pragma once

#include <chrono>
#include <string>

namespace torv::platform {

[[nodiscard]] std::string isoTime(std::chrono::system_clock::time_point when);
[[nodiscard]] inline std::string isoTimeNow()
{
    return isoTime(std::chrono::system_clock::now());
}

} // namespace torv::platform
