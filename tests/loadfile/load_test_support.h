// Helpers for the load-file tests: temporary files, and a notify target that collects the
// progress records the way the application does (one PRRHexGetProg per
// notice, on the test's own thread).
#pragma once

#include "control/torvctl.h"
#include "tests/support/load_files.h"
#include "tests/support/temp_dir.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace loadtest {

// Temporary folders come from the shared test fixtures.
using TempDir = torv::test::TempDir;

// Record writers, files and patterns come from the shared fixtures.
using torv::test::intelData;
using torv::test::intelEnd;
using torv::test::intelHex;
using torv::test::intelLinear;
using torv::test::intelRecord;
using torv::test::intelSegment;
using torv::test::patternBytes;
using torv::test::sRecord;

// Collects the records of one load image. The reader thread only signals;
// fetchUntilDone() fetches on the calling thread.
class Collector {
public:
    Collector();
    PRRNotifyTarget* target() { return &notice_.base; }

    // Runs on the reader thread inside post(), after the notice is counted.
    std::function<void(int notice)> onNotice;

    // Fetches one record per notice until a phase-5 record arrives; false
    // when none came within the limit.
    bool fetchUntilDone(LoadImage* image, std::chrono::milliseconds limit = std::chrono::seconds(60));
    // Waits until at least `count` notices have arrived.
    bool waitNotices(int count, std::chrono::milliseconds limit = std::chrono::seconds(60));

    int notices() const;
    std::vector<uint32_t> messages() const;
    const std::vector<LoadProgressRecord>& records() const { return records_; }

private:
    struct Notice {
        PRRNotifyTarget base;
        Collector* owner;
    };
    static void post(PRRNotifyTarget* self, uint32_t message, uintptr_t wParam, intptr_t lParam);

    Notice notice_;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    int notices_ = 0;
    std::vector<uint32_t> messages_;
    std::vector<LoadProgressRecord> records_;
};

// Status read the way the front ends read it: atomically.
int32_t statusOf(LoadImage* image);
// Polls the status until it leaves "reading" (for handles without a target).
bool waitStatus(LoadImage* image, std::chrono::milliseconds limit = std::chrono::seconds(60));

// The result of loading one text through the public exports.
struct Loaded {
    bool opened = false;
    int32_t status = -1;
    int32_t code = -1;
    uint32_t rangeStart = 0, rangeEnd = 0, imageStart = 0, imageLength = 0;
    uint16_t checksum = 0;
    std::vector<uint8_t> image; // the whole 2 MiB image when complete
    std::string lastText;       // the text of the last record
    uint32_t failLine = 0;      // what the handle keeps about a failure
    std::string failText;
};

// Opens `content` written to a temporary file, waits for the end and copies
// what a caller sees; the handle is closed again.
Loaded loadText(const std::string& content);

} // namespace loadtest
