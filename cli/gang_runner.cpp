/*
 * Runs a gang's DeviceRuns and reports them. runAll calls run on the calling thread when there is
 * one run and on one thread per run otherwise, storing each result at its run's index so that
 * results keep the order of runs. showSummary prints either a padded text table or, in JSON mode,
 * one summary object. Both count failures the same way, and exitStatusOf turns the results into
 * kExitOk or kExitDeviceFailed.
 */
#include "cli/gang_runner.h"

#include "cli/exit_status.h"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace torv::cli {

std::vector<RunResult> runAll(const std::vector<std::unique_ptr<DeviceRun>>& runs)
{
    // The vector is sized up front, so each thread writes only its own element and no lock is
    // needed. An empty runs vector starts no threads and yields an empty result.
    std::vector<RunResult> results(runs.size());
    if (runs.size() == 1) {
        results[0] = runs[0]->run();
        return results;
    }
    std::vector<std::thread> threads;
    threads.reserve(runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        // The captures by reference stay valid because every thread is joined before the function
        // returns.
        threads.emplace_back([&runs, &results, i] { results[i] = runs[i]->run(); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    return results;
}

namespace {

// One object for the whole gang: the counts and each port's outcome.
void showSummaryJson(Output& output, const std::vector<RunResult>& results)
{
    // The results array is built by hand: once ports holds more than the opening bracket, each new
    // element needs a comma before it.
    std::string ports = "[";
    size_t failed = 0;
    for (const RunResult& result : results) {
        JsonObject port;
        port.add("port", result.port)
            .add("device", result.device)
            .add("result", result.ok ? "ok" : "failed")
            .add("cause", result.cause)
            .add("bytes", static_cast<uint64_t>(result.bytes))
            .add("seconds", result.seconds);
        ports += (ports.size() > 1 ? "," : "") + port.text();
        failed += result.ok ? 0 : 1;
    }
    JsonObject object;
    object.add("ports", static_cast<uint64_t>(results.size()))
        .add("succeeded", static_cast<uint64_t>(results.size() - failed))
        .add("failed", static_cast<uint64_t>(failed))
        .add("exitStatus", exitStatusOf(results))
        .addRaw("results", ports + "]");
    output.json(JsonKind::Summary, "", object, true);
}

} // namespace

void showSummary(Output& output, const std::vector<RunResult>& results)
{
    if (output.mode().json) {
        showSummaryJson(output, results);
        return;
    }
    // The minimum widths are the lengths of the header words "port" and "device", so the header
    // always fits its columns.
    size_t portWidth = 4;
    size_t deviceWidth = 6;
    for (const RunResult& result : results) {
        portWidth = std::max(portWidth, result.port.size());
        deviceWidth = std::max(deviceWidth, result.device.size());
    }
    auto row = [&](const std::string& port, const std::string& device, const std::string& bytes,
                   const std::string& time, const std::string& outcome) {
        char text[512];
        // snprintf cuts a row at 511 characters. %10s and %9s right-align bytes and time.
        std::snprintf(text, sizeof text, "%-*s  %-*s  %10s  %9s  %s", static_cast<int>(portWidth),
                      port.c_str(), static_cast<int>(deviceWidth), device.c_str(), bytes.c_str(),
                      time.c_str(), outcome.c_str());
        std::string line = text;
        // Any spaces left at the end of the formatted row are removed before it is shown.
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        output.line("", line, true);
    };
    // The progress display is ended before the blank separator line and the table are written.
    output.endProgress();
    output.line("", "", true);
    row("port", "device", "bytes", "time", "result");
    for (const RunResult& result : results) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.2f s", result.seconds);
        // A run without a device name shows "-", and a failed run shows its cause after "FAILED:
        // ".
        row(result.port, result.device.empty() ? "-" : result.device, std::to_string(result.bytes), seconds,
            result.ok ? "ok" : "FAILED: " + result.cause);
    }
    size_t failed = static_cast<size_t>(
        std::count_if(results.begin(), results.end(), [](const RunResult& r) { return !r.ok; }));
    output.line("",
                std::to_string(results.size() - failed) + " of " + std::to_string(results.size()) +
                    " ports succeeded",
                true);
}

int exitStatusOf(const std::vector<RunResult>& results)
{
    // all_of is true for an empty vector, so no results gives kExitOk.
    bool allOk = std::all_of(results.begin(), results.end(), [](const RunResult& r) { return r.ok; });
    return allOk ? kExitOk : kExitDeviceFailed;
}

} // namespace torv::cli
